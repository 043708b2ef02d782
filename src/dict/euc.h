// EUC-JP characters: stepping through text by two-byte character, and the
// cells and numbers of the JIS X 0208 table.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "src/dict/byte_scan.h"

// Calls f(c1, c2, at) for every byte pair taken as a two-byte character,
// `at` pointing at its first byte: a byte of 0x80 or above followed by
// another. A byte 0x8F followed by two such bytes is one three-byte
// character (JIS X 0212) and is passed over whole; a high byte followed by
// a byte below 0x80, or by the end of the text, is passed over alone. Runs
// of ASCII are skipped many bytes at a time.
// f may return bool: false stops the walk, and for_each_pair returns the
// character it stopped at (else, and at the end, the end of the text).
template <class F>
inline const uint8_t* for_each_pair(std::string_view text, F&& f) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const e = p + text.size();
  for (;;) {
    p += AsciiRunWide(p, e);
    if (p == e) return e;
    // A run of high bytes pairs from its first byte; a lone last byte
    // (before ASCII or the end) is passed over.
    const uint8_t* const run_end = p + HighRunWide(p, e);
    while (run_end - p >= 2) {
      if (*p == 0x8F && run_end - p >= 3) {
        p += 3;
        continue;
      }
      if constexpr (std::is_same_v<std::invoke_result_t<F&, uint8_t, uint8_t, const uint8_t*>, bool>) {
        if (!f(p[0], p[1], p)) return p;
      } else {
        f(p[0], p[1], p);
      }
      p += 2;
    }
    p = run_end;
  }
}

// The cell of a pair of high bytes in the 94 x 94 JIS table, or -1 when a
// byte lies outside its rows and cells.
inline int jis_cell(uint8_t c1, uint8_t c2) {
  unsigned hi = unsigned(c1 & 0x7F) - 0x21, lo = unsigned(c2 & 0x7F) - 0x21;
  return (hi < 94 && lo < 94) ? int(hi * 94 + lo) : -1;
}

// The bytes of a cell in EUC form.
inline uint8_t cell_lead(int cell) { return uint8_t(0xA1 + cell / 94); }
inline uint8_t cell_trail(int cell) { return uint8_t(0xA1 + cell % 94); }

constexpr int kCells = 94 * 94;

// The dense number 0..6873 that the character counts give a two-byte JIS
// character (symbols, letters and kana first, then the kanji), 8000 for a
// character outside the numbered blocks.
int jis_row_cell_index(uint8_t c1, uint8_t c2);
// The same of the character of each cell, reckoned once.
int jis_row_cell_index_of_cell(int cell);

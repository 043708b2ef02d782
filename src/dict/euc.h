// EUC-JP characters: stepping through text by two-byte character, and the
// cells and numbers of the JIS X 0208 table.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/dict/byte_scan.h"
#include "src/sys/euc_utf8.h"

// A byte that no EUC-JP text holds: 0x80 to 0xA0 but the two single
// shifts (0x8E, 0x8F), and 0xFF.
constexpr bool is_foreign_byte(uint8_t b) { return (b >= 0x80 && b <= 0xA0 && b != 0x8E && b != 0x8F) || b == 0xFF; }

// Where the text first holds such a byte, as a line of UTF-8 or of another
// code does: its offset, or the text's size.
#ifdef __SSE2__
// The mask of such bytes among sixteen.
inline unsigned foreign_bytes(__m128i v) {
  const __m128i x = _mm_xor_si128(v, _mm_set1_epi8(char(0x80)));  // 0x80-0xA0 as 0x00-0x20
  const __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(0x20)), _mm_setzero_si128());
  const __m128i shift = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x0E)), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x0F)));
  return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(shift, low), _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xFF))))));
}
#endif

inline size_t first_foreign_byte(std::string_view text) {
  const uint8_t* const p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t at = 0;
#ifdef __SSE2__
  while (at + 16 <= n && !foreign_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)))) at += 16;
#endif
  while (at < n && !is_foreign_byte(p[at])) ++at;
  return at;
}

// The first line holding such a byte of a text read in rounds of parts, in
// order: each part t is scanned on its core (scan), then the round's parts
// are added in their order (add); line() is its number from 1, or 0 while
// none is found. Nothing is looked for when it is not `on`, nor once found.
class FirstForeignLine {
 public:
  FirstForeignLine(bool on, unsigned parts) : on_(on), parts_(parts) {}
  bool wanted() const { return on_ && line_ == 0; }
  void scan(unsigned t, std::string_view text) {
    if (wanted()) parts_[t] = scanned(text);
  }
  void add(unsigned t) {
    if (!wanted()) return;
    const Part& p = parts_[t];
    if (p.found) {
      line_ = lines_ + p.newlines + 1;
    } else {
      lines_ += p.newlines;
    }
  }
  uint64_t line() const { return line_; }

 private:
  struct Part {
    uint64_t newlines = 0;  // before the byte, or in the whole part
    bool found = false;
  };
  static Part scanned(std::string_view text) {
    // The newlines counted in the same pass that looks for the byte.
    const uint8_t* const p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    uint64_t newlines = 0;
    size_t at = 0;
#ifdef __SSE2__
    for (; at + 16 <= n; at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      if (foreign_bytes(v)) break;
      newlines += unsigned(__builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))))));
    }
#endif
    const size_t found = at + first_foreign_byte(text.substr(at));
    newlines += uint64_t(std::count(p + at, p + found, uint8_t('\n')));
    return {newlines, found < n};
  }

  bool on_;
  std::vector<Part> parts_;
  uint64_t lines_ = 0, line_ = 0;
};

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

// The pairs for_each_pair gives of the EUC-JP form of a UTF-8 text, taken
// a character at a time as euc_utf8::each_character walks the UTF-8 (the
// sink it is given): f(c1, c2) for each. The common character, a pair
// that no high byte before it waits on, goes to f at once.
template <class F>
struct PairsOfUtf8 {
  F& f;
  uint8_t waiting = 0;  // a high byte that the next one pairs with
  unsigned skip = 0;    // bytes of a three-byte character still passed over
  void ascii(size_t, size_t) { waiting = 0, skip = 0; }
  void character(size_t, const euc_utf8::Utf8Char&, uint32_t euc) {
    if (euc_utf8::packed_length(euc) == 2 && waiting == 0 && skip == 0) return void(f(uint8_t(euc), uint8_t(euc >> 8)));
    uint8_t b[3];
    const unsigned n = unsigned(euc_utf8::put_euc(b, euc) - b);
    for (unsigned k = 0; k < n; ++k) high_byte(b[k]);
  }
  void high_byte(uint8_t x) {
    if (x < 0x80) {
      waiting = 0, skip = 0;
    } else if (skip > 0) {
      --skip;
    } else if (waiting != 0) {
      f(waiting, x);
      waiting = 0;
    } else if (x == 0x8F) {
      skip = 2;
    } else {
      waiting = x;
    }
  }
};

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

// Stepping through EUC text two-byte character by two-byte character.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dict/scan.h"

// Calls f(c1, c2, at) for every byte pair taken as a two-byte character,
// `at` pointing at its first byte: a byte of 0x80 or above followed by
// another. A byte 0x8F followed by two such bytes is one three-byte
// character (JIS X 0212) and is passed over whole; a high byte followed by
// a byte below 0x80, or by the end of the text, is passed over alone. Runs
// of ASCII are skipped many bytes at a time.
template <class F>
inline void ForEachPair(std::string_view text, F&& f) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const e = p + text.size();
  for (;;) {
    p += AsciiRunWide(p, e);
    if (p == e) return;
    // A run of high bytes pairs from its first byte; a lone last byte
    // (before ASCII or the end) is passed over.
    const uint8_t* const run_end = p + HighRunWide(p, e);
    while (run_end - p >= 2) {
      if (*p == 0x8F && run_end - p >= 3) {
        p += 3;
        continue;
      }
      f(p[0], p[1], p);
      p += 2;
    }
    p = run_end;
  }
}

// The cell of a pair of high bytes in the 94 x 94 JIS table, or -1 when a
// byte lies outside its rows and cells; jis2index numbers the cells.
inline int JisCell(uint8_t c1, uint8_t c2) {
  unsigned hi = unsigned(c1 & 0x7F) - 0x21, lo = unsigned(c2 & 0x7F) - 0x21;
  return (hi < 94 && lo < 94) ? int(hi * 94 + lo) : -1;
}

// The bytes of a cell in EUC form.
inline uint8_t CellLead(int cell) { return uint8_t(0xA1 + cell / 94); }
inline uint8_t CellTrail(int cell) { return uint8_t(0xA1 + cell % 94); }

constexpr int kCells = 94 * 94;

// Splits a run of whole lines into parts that end at line ends, one for each
// of at most `workers` workers and none much smaller than 64 KB.
inline std::vector<std::string_view> SplitAtLines(std::string_view lines, unsigned workers) {
  const size_t n = std::min<size_t>(workers, lines.size() / 65536 + 1);
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t t = 1; t <= n && from < lines.size(); ++t) {
    size_t to = lines.size();
    if (t < n) {
      size_t nl = lines.find('\n', std::max(from, lines.size() / n * t));
      if (nl != lines.npos) to = nl + 1;
    }
    parts.push_back(lines.substr(from, to - from));
    from = to;
  }
  return parts;
}

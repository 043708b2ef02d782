// Stepping through EUC text two-byte character by two-byte character.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

// Calls f(c1, c2) for every byte pair taken as a two-byte character: a byte
// of 0x80 or above followed by another. A byte 0x8F followed by two such
// bytes is one three-byte character (JIS X 0212) and is passed over whole;
// a high byte followed by a byte below 0x80, or by the end, is passed over
// alone. Runs of ASCII are skipped eight bytes at a time.
template <class F>
inline void ForEachPair(std::string_view text, F&& f) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const e = p + text.size();
  while (p < e) {
    while (e - p >= 8) {
      uint64_t w;
      memcpy(&w, p, 8);
      if (w & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == e) break;
    const uint8_t c1 = *p;
    if (c1 < 0x80) {
      ++p;
      continue;
    }
    const uint8_t c2 = p + 1 < e ? p[1] : 0;
    if (c2 < 0x80) {
      ++p;
      continue;
    }
    if (c1 == 0x8F && p + 2 < e && p[2] >= 0x80) {
      p += 3;
      continue;
    }
    f(c1, c2);
    p += 2;
  }
}

// The key comparisons and the binary search for a run of index entries.
#include "src/dict/compare.h"


#include <algorithm>
#include <cstdint>
#include <cstring>


namespace {

inline unsigned byte_at(std::string_view s, int i) { return i < int(s.size()) ? (unsigned char)s[size_t(i)] : 0u; }

}  // namespace

int compare_readings(std::string_view a, std::string_view b) {
  // Within both texts and the 20 bytes: equal bytes go on (a zero byte
  // ends the comparison), unequal ones decide, unless they fold alike.
  const size_t n = std::min({a.size(), b.size(), size_t(kKeyBytes)});
  size_t i = 0;
  // Equal runs of eight bytes go on at once; a zero byte among them ends
  // the comparison.
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    memcpy(&x, a.data() + i, 8);
    memcpy(&y, b.data() + i, 8);
    if (x != y) break;
    if ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) return 0;
  }
  for (; i < n; ++i) {
    unsigned c1 = (unsigned char)a[i], c2 = (unsigned char)b[i];
    if (c1 == c2) {
      if (c1 == 0) return 0;
      continue;
    }
    if (c1 == 0 || c2 == 0) return int(c1) - int(c2);
    c1 = fold_kana(uint8_t(c1));
    c2 = fold_kana(uint8_t(c2));
    if (c1 != c2) return int(c1) - int(c2);
  }
  // The end of either reads as a zero byte.
  if (i == size_t(kKeyBytes)) return 0;
  return int(byte_at(a, int(i))) - int(byte_at(b, int(i)));
}

int compare_key_at(std::string_view key, const uint8_t* text) {
  for (int i = 0; i < kKeyBytes; ++i) {
    unsigned c1 = byte_at(key, i), c2 = text[i];
    if (c1 == 0 || c2 == 0) return 0;
    c1 = fold_key_byte(uint8_t(c1));
    c2 = fold_key_byte(uint8_t(c2));
    if (c1 != c2) return int(c1) - int(c2);
  }
  return 0;
}


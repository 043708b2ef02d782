// The key comparisons and the binary search for a run of index entries.
#include "src/dict/compare.h"

#include "src/dict/index_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "src/dict/dictionary.h"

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

uint32_t find_run_start(const Dictionary& d, uint8_t key_byte) {
  const char k = char(key_byte);
  const std::string_view key(&k, 1);
  // Each entry the search reads is held to both of its neighbours, so that
  // a stale one cannot steer it off the run.
  auto compare = [&](uint32_t entry) {
    check_entry_among_neighbours(d, entry);
    return compare_key_at(key, d.image + d.index[entry]);
  };
  uint32_t lo = 1, hi = d.last_entry, hit = 0;
  int16_t res = 1;
  while (lo <= hi) {
    hit = lo + (hi - lo) / 2;
    res = int16_t(compare(hit));
    if (res == 0) break;
    if (res < 0) {
      hi = hit - 1;
    } else {
      lo = hit + 1;
    }
  }
  // No run at all is the answer of a whole index alone.
  if (res != 0) {
    check_index_is_whole(d);
    return 1;
  }
  // Back up from the hit to the first entry of the run, never below 1. The
  // run is unbroken in the sorted index, so the step back doubles until it
  // leaves the run, and a binary search finds the run's first entry in
  // between: a few dozen comparisons where a step at a time would touch
  // every entry of the run.
  uint32_t in = hit;  // an entry of the run
  uint32_t out = 0;   // an entry before it that is not, 0 for none
  for (uint32_t step = 1; in > step; step = step < 0x40000000u ? step * 2 : step) {
    if (compare(in - step) != 0) {
      out = in - step;
      break;
    }
    in -= step;
  }
  while (in - out > 1) {
    const uint32_t mid = out + (in - out) / 2;
    if (compare(mid) == 0) {
      in = mid;
    } else {
      out = mid;
    }
  }
  return in;
}

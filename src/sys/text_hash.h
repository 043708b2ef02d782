// A hash of bytes, eight at a time, for the tables that find equal texts.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

// Equal texts hash alike; the bits are mixed both high (a share, a bucket)
// and low (a place in a table).
inline uint64_t text_hash(std::string_view s) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = 0x243F6A8885A308D3ull ^ (s.size() * kMul);
  const char* p = s.data();
  size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t x;
    memcpy(&x, p, 8);
    h = (h ^ x) * kMul;
    h ^= h >> 29;
  }
  uint64_t x = 0;
  memcpy(&x, p, n);
  h = (h ^ x) * kMul;
  h ^= h >> 32;
  return h * kMul;
}

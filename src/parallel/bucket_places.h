// A counting sort's places, for work split into parts that each count the
// items of every bucket: the counts become where each part's items go.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// count[t][b], the items of part t in bucket b, becomes the place of the
// first of them (the buckets in order, and in each the parts in order);
// returns where each bucket starts, and the count of all at [buckets].
template <class Count>
std::vector<uint64_t> bucket_places(std::vector<std::vector<Count>>& count, size_t buckets) {
  std::vector<uint64_t> start(buckets + 1, 0);
  uint64_t total = 0;
  for (size_t b = 0; b < buckets; ++b) {
    start[b] = total;
    for (std::vector<Count>& part : count) {
      const uint64_t c = part[b];
      part[b] = Count(total);
      total += c;
    }
  }
  start[buckets] = total;
  return start;
}

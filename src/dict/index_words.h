// The words the builder indexes, counted: a fact of the text that an index
// of it must agree with, and the line-aligned chunks the cores take.
#pragma once
#include <cstdint>
#include <vector>

// How many words the builder indexes in an image of `length` bytes: without
// the stop words, and the stop words alone (--all-words indexes both). An
// index that holds another number of entries was not made of this text.
struct IndexWordCount {
  uint64_t words = 0, stop_words = 0;
  bool fits(uint64_t entries) const { return entries == words || entries == words + stop_words; }
};
IndexWordCount count_index_words(const uint8_t* img, uint32_t length);

// Chunks of the image's text that begin at line starts, one for each
// worker (one for a small text): bound[t] .. bound[t + 1] - 1.
std::vector<uint32_t> line_chunks(const uint8_t* img, uint32_t length);

// The builder's count of the words of a text, 64 bytes at a time.
#include "src/dict/index_words.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "src/dict/byte_scan.h"
#include "src/dict/dictionary_line.h"
#include "src/parallel/work_crew.h"

// Counts the indexed words by cutting the text into chunks at line starts, scanning each chunk
// separately and adding up the partial counts. A newline closes the text at length + 1, so the
// search for a chunk's end finds one. Since a chunk begins at a line start, its scan needs no
// state from the chunk before. When a long last line spans several shares, the chunks after it are
// empty.
std::vector<uint32_t> line_chunks(const uint8_t* img, uint32_t length) {
  const unsigned n = length < (1u << 20) ? 1 : worker_count();
  std::vector<uint32_t> bound(n + 1);
  bound[0] = 1;
  bound[n] = length + 1;
  for (unsigned t = 1; t < n; ++t) {
    uint32_t guess = std::max(bound[t - 1], uint32_t(1 + uint64_t(length) * t / n));
    const void* nl = memchr(img + guess, '\n', size_t(length + 1 - guess) + 1);
    bound[t] = uint32_t(static_cast<const uint8_t*>(nl) - img) + 1;
    if (bound[t] > length + 1) bound[t] = length + 1;
  }
  return bound;
}

namespace {

IndexWordCount count_part(const uint8_t* img, uint32_t from, uint32_t to) {
  IndexWordCount c;
  index_words::WordScan scan{img};
  uint32_t i = from;
#ifdef __SSE2__
  for (; i + 64 <= to; i += 64) {
    const index_words::WordStarts w = scan.starts_at(i);
    c.words += ones(w.lines) + ones(w.readings);
    unsigned stops = 0;
    for (uint64_t b = w.two; b; b &= b - 1) stops += dictionary_line::is_stop_word(img + i + unsigned(std::countr_zero(b)), 2);
    for (uint64_t b = w.three; b; b &= b - 1) stops += dictionary_line::is_stop_word(img + i + unsigned(std::countr_zero(b)), 3);
    // The two- and three-letter words are also in w.glosses, so the stop words come off again: 10
    // glosses with 3 stop words add 7 here.
    c.words += ones(w.glosses) - stops;
    c.stop_words += stops;
  }
#endif
  // With SSE2 fewer than 64 bytes are left, and scan still knows where in the line they lie.
  for (; i < to; ++i) {
    scan.byte(i, [&](uint32_t, bool stop) { ++(stop ? c.stop_words : c.words); });
  }
  return c;
}

}  // namespace

IndexWordCount count_index_words(const uint8_t* img, uint32_t length) {
  const std::vector<uint32_t> bound = line_chunks(img, length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<IndexWordCount> count(n);
  run_in_parallel(n, [&](unsigned t) { count[t] = count_part(img, bound[t], bound[t + 1]); });
  IndexWordCount all;
  for (const IndexWordCount& c : count) all.words += c.words, all.stop_words += c.stop_words;
  return all;
}


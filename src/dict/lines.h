// Lines of the image as index walks keep them, and a hash for their words.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <string_view>

#include "src/dict/dictionary.h"

// A line of the image: where it starts and how long it is without its
// newline.
struct LineRef {
  uint32_t pos;
  uint32_t len;
};

inline LineRef line_ref_at(const Dictionary& d, uint32_t pos) { return {pos, uint32_t(d.line_from(pos).size())}; }

inline std::string_view text_of(const Dictionary& d, LineRef l) { return std::string_view(d.chars() + l.pos, l.len); }

// The 1-based line number of an image position, for lists that name lines
// as an editor shows them.
class LineNumbers {
 public:
  explicit LineNumbers(const Dictionary& d) {
    starts_.push_back(1);
    const char* p = d.chars() + 1;
    const char* const end = d.chars() + d.closing_newline();
    while (const void* nl = memchr(p, '\n', size_t(end - p))) {
      p = static_cast<const char*>(nl) + 1;
      starts_.push_back(uint32_t(p - d.chars()));
    }
  }
  uint32_t of(uint32_t pos) const {
    return uint32_t(std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin());
  }
  // The position of the first byte of line n (from 1).
  uint32_t start_of(uint64_t n) const { return starts_[size_t(n - 1)]; }

 private:
  std::vector<uint32_t> starts_;  // the position of each line's first byte
};

// A hash of bytes (FNV-1a), fed a piece at a time; for telling unequal words
// apart without reading them again.
struct WordHash {
  uint64_t h = 14695981039346656037ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  }
  void add(char c) { h = (h ^ (unsigned char)c) * 1099511628211ull; }
};

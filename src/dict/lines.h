// Lines of the image as index walks keep them, and a hash for their words.
#pragma once
#include <cstdint>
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

// A hash of bytes (FNV-1a), fed a piece at a time; for telling unequal words
// apart without reading them again.
struct WordHash {
  uint64_t h = 14695981039346656037ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  }
  void add(char c) { h = (h ^ (unsigned char)c) * 1099511628211ull; }
};

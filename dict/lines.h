// Dictionary lines in the loaded image, as the index walks find them.
#pragma once
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "shell/state.h"

// The entries of an index walk point all over the image: asks for the bytes
// at and before the entry a little way ahead, so that they are in the
// cache when the walk gets there.
inline void PrefetchAhead(const State& st, uint32_t it) {
  constexpr uint32_t kAhead = 64;
  // Clamped, not tested: GCC 12 drops the prefetches behind such a test.
  __builtin_prefetch(st.db + st.jindex[std::min(it + kAhead, st.indptr)] - 1);
}

// True when the entry's position is the first byte of a line (a headword).
inline bool AtLineStart(const State& st, uint32_t pos) { return st.db[pos - 1] == '\n'; }

// The text of the line from pos up to, not including, its newline; the
// image's closing newline ends the last line.
inline std::string_view LineFrom(const State& st, uint32_t pos) {
  const char* p = reinterpret_cast<const char*>(st.db) + pos;
  const void* nl = memchr(p, '\n', size_t(st.diclen + 1 - pos));
  return std::string_view(p, size_t(static_cast<const char*>(nl) - p));
}

// The position of the first byte of the line that holds pos.
inline uint32_t LineStartOf(const State& st, uint32_t pos) {
  const void* nl = memrchr(st.db, '\n', pos);
  return uint32_t(static_cast<const uint8_t*>(nl) - st.db) + 1;
}

// Writes a line of a duplicate list: its text, then its position in
// parentheses, then the text file's line end. `out` is the file itself or a
// share of it, anything with reserve() and commit().
template <class Out>
inline void WriteLineWithPosition(Out& out, std::string_view line, uint32_t pos) {
  char* o = out.reserve(line.size() + 16);
  memcpy(o, line.data(), line.size());
  o += line.size();
  *o++ = '(';
  o = std::to_chars(o, o + 10, pos).ptr;
  *o++ = ')';
  *o++ = '\r';
  *o++ = '\n';
  out.commit(o);
}

// A line of the image as a walk keeps it: where it starts and how long it
// is without its newline.
struct LineRef {
  uint32_t pos;
  uint32_t len;
};

inline LineRef LineRefFrom(const State& st, uint32_t pos) {
  return {pos, uint32_t(LineFrom(st, pos).size())};
}

inline std::string_view Text(const State& st, LineRef l) {
  return std::string_view(reinterpret_cast<const char*>(st.db) + l.pos, l.len);
}

// A hash of bytes (FNV-1a), fed a byte at a time so that a text can be
// hashed in pieces; for telling unequal words apart without reading them
// again.
struct WordHash {
  uint64_t h = 14695981039346656037ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  }
  void add(char c) { h = (h ^ (unsigned char)c) * 1099511628211ull; }
};

// The line of both duplicate lists: the dictionary line, its position in
// parentheses, the text file's line end.
#pragma once
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

// `out` is the file itself or a worker's share of it, anything with
// reserve() and commit().
template <class Out>
inline void write_line_with_position(Out& out, std::string_view line, uint32_t pos) {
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

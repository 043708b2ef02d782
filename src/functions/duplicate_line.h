// The line of both duplicate lists: the dictionary line, its position in
// parentheses, the text file's line end.
#pragma once
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "src/dict/lines.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/files.h"

// Opens a duplicate list and says so on the console, as both lists do: the
// line first, the failure to open after it.
inline void open_duplicate_list(OutFile& out, const OutputName& output, const std::string& banner,
                                const std::string& cannot_open, Console& con) {
  const bool opened = out.open(output, Mode::Text);
  const int err = errno;
  con.out(banner);
  con.flush();
  if (!opened) fail_file(cannot_open, output.name, "cannot open", err);
}

// What the parentheses hold: the position in the user's file (the image
// position of an EUC-JP one), or the line number.
class Numbering {
 public:
  Numbering(const Dictionary& d, bool line_numbers) : d_(d) {
    if (line_numbers) lines_.emplace(d);
  }
  uint32_t operator()(uint32_t pos) const { return lines_ ? lines_->of(pos) : d_.position_in_file(pos); }

 private:
  const Dictionary& d_;
  std::optional<LineNumbers> lines_;
};

// `out` is the file itself or a worker's share of it, anything with
// reserve() and commit(). A list written in UTF-8 as it is ends its lines
// with LF alone, as the conversion to UTF-8 writes them.
template <class Out>
inline void write_line_with_position(Out& out, std::string_view line, uint32_t pos, bool lf = false) {
  char* o = out.reserve(line.size() + 16);
  memcpy(o, line.data(), line.size());
  o += line.size();
  *o++ = '(';
  o = std::to_chars(o, o + 10, pos).ptr;
  *o++ = ')';
  if (!lf) *o++ = '\r';
  *o++ = '\n';
  out.commit(o);
}

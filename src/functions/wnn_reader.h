// The records of wnndict, one after another: the Wnn side of the merge.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/functions/kana_entries.h"
#include "src/functions/trace.h"
#include "src/sys/files.h"

class WnnReader {
 public:
  // Reads from `in`; `watched` is the dictionary side of the merge, whose
  // cursor is checked at each step.
  WnnReader(InFile& in, Trace& trace, const KanaEntries& watched) : in_(in), trace_(trace), watched_(watched) {}

  // The next record into reading and tokens. False at the end of the file,
  // where the reading (and the first token) become "\xFF", which sorts
  // after every kana reading, and the tokens are left as they were.
  bool next();

  std::string reading;  // the first run of bytes that are neither blank nor slash
  // The slash-separated tokens after it; the last of a complete record is
  // its line end. They point into the record and last until the next read.
  std::vector<std::string_view> tokens = std::vector<std::string_view>(1);
  int32_t last_token = 0;  // the subscript of the last token, -1 for none

  // The number of the line read last, counting from 1.
  uint64_t line_number() const { return line_; }
  // The tokens compared with headwords: all but the last.
  size_t forms() const { return last_token > 0 ? size_t(last_token) : 0; }

 private:
  void mark_illegal_kana();
  void check_order();

  InFile& in_;
  Trace& trace_;
  const KanaEntries& watched_;
  std::string record_;  // the current raw line
  uint64_t line_ = 0;
  std::string last_kana_;  // the last kana reading checked for order
  bool have_kana_ = false;
};

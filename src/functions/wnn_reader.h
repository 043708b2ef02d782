// The records of wnndict, one after another: the Wnn side of the merge.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "src/functions/kana_entries.h"
#include "src/functions/trace.h"
#include "src/functions/wnn_records.h"

class WnnReader {
 public:
  // Reads the records from the first; `watched` is the dictionary side of
  // the merge, whose cursor is checked at each step.
  WnnReader(const WnnRecords& records, Trace& trace, const KanaEntries& watched)
      : records_(records), trace_(trace), watched_(watched) {}

  // The next record into reading and tokens. False at the end of the file,
  // where the reading (and the first token) become "\xFF", which sorts
  // after every kana reading, and the tokens are left as they were.
  bool next();
  // Stands at record i as if it had just been read (size() for the end of
  // the file), without a word of trace.
  void stand_at(size_t i);

  // The first run of bytes that are neither blank nor slash, its kanji
  // marked (WnnRecords::reading).
  std::string_view reading;
  // The slash-separated tokens after it; the last of a complete record is
  // its line end.
  std::vector<std::string_view> tokens = std::vector<std::string_view>(1);
  int32_t last_token = 0;  // the subscript of the last token, -1 for none

  // The number of the line read last, counting from 1.
  uint64_t line_number() const { return next_; }
  // The tokens compared with headwords: all but the last.
  size_t forms() const { return last_token > 0 ? size_t(last_token) : 0; }

 private:
  void load(size_t i);  // record i becomes the current one
  void load_end();

  const WnnRecords& records_;
  Trace& trace_;
  const KanaEntries& watched_;
  size_t next_ = 0;  // the record to read next
};

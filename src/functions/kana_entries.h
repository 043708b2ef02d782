// The hiragana-keyed entries of the index, one after another, with the
// headword and reading of each: the dictionary side of the Wnn merge.
#pragma once
#include <cstdint>
#include <string>

#include "src/dict/dictionary.h"
#include "src/functions/trace.h"

class KanaEntries {
 public:
  // Starts at the entry `first` (the start of the kana run).
  KanaEntries(const Dictionary& d, Trace& trace, uint32_t first) : d_(d), trace_(trace), entry_(first) {}

  // The next hiragana-keyed entry into reading and headword; katakana-keyed
  // entries are passed over. False at the end of the kana run.
  bool next();

  std::string reading;   // the word at the entry, up to a blank, "]" or the line end
  std::string headword;  // its line's first word, up to a blank, "/" or the line end

  uint32_t entry() const { return entry_; }
  // Reports the cursor when it has left the kana run, and turns the trace on.
  void check_cursor(int16_t checkpoint) const;
  void report_corruption(int16_t checkpoint) const;

 private:
  void trace_cursor(const char* head) const;

  const Dictionary& d_;
  Trace& trace_;
  uint32_t entry_;
};

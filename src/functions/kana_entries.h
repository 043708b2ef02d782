// The hiragana-keyed entries of the index, one after another, with the
// headword and reading of each: the dictionary side of the Wnn merge.
#pragma once
#include <cstdint>
#include <string_view>

#include "src/dict/compare.h"
#include "src/dict/dictionary.h"
#include "src/functions/trace.h"

// The words of a kana-keyed entry, in the image.
struct KanaWords {
  std::string_view reading;   // the word at the entry, up to a blank, "]" or the line end
  std::string_view headword;  // its line's first word, up to a blank, "/" or the line end
};
// The image's framing newlines keep both inside it.
KanaWords kana_words_at(const Dictionary& d, uint32_t pos);

class KanaEntries {
 public:
  // Starts at the entry `first` (the start of the kana run).
  KanaEntries(const Dictionary& d, Trace& trace, uint32_t first);

  // The next hiragana-keyed entry into reading and headword; katakana-keyed
  // entries are passed over. False at the end of the kana run.
  bool next();

  std::string_view reading;   // the word at the entry, up to a blank, "]" or the line end
  std::string_view headword;  // its line's first word, up to a blank, "/" or the line end

  uint32_t entry() const { return entry_; }
  // Reports the cursor when it has left the kana run, and turns the trace on.
  void check_cursor(int16_t checkpoint) const;
  void report_corruption(int16_t checkpoint) const;

 private:
  // Each entry is read where it lies: the merge shared among the cores
  // reads the kana run itself, and this one serves the trace and the
  // short merge done again after it.
  void trace_cursor(const char* head) const;

  const Dictionary& d_;
  Trace& trace_;
  uint32_t entry_;
  uint32_t last_read_ = 0;  // the last hiragana entry delivered
};

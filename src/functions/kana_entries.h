// The hiragana-keyed entries of the index, one after another, with the
// headword and reading of each: the dictionary side of the Wnn merge.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/compare.h"
#include "src/dict/dictionary.h"
#include "src/functions/trace.h"
#include "src/parallel/work_crew.h"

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
  // An entry as the workers find it ahead of the merge: each entry's words
  // lie at a place of their own in the image, so the cores look them up a
  // batch at a time, and copy the words of a hiragana key one after another
  // into the text of their part, which the merge then reads in order.
  struct Found {
    uint32_t part;         // whose text holds the words
    uint32_t text;         // where the reading starts there; the headword follows it
    uint32_t reading_len;  // for a hiragana key
    uint32_t head_len;
    uint8_t key;  // the byte at the entry's position
  };
  const Found& found(uint32_t entry);
  void find_batch(uint32_t first);
  void trace_cursor(const char* head) const;

  const Dictionary& d_;
  Trace& trace_;
  uint32_t entry_;
  uint32_t last_read_ = 0;  // the last hiragana entry delivered
  std::vector<Found> batch_;
  std::vector<std::string> part_text_;
  uint32_t batch_first_ = 0;
  uint32_t batch_size_ = 1024;
};

// A dictionary's lines as entries, for diff, merge and merge-file: found on
// the cores, with their keys.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/dict/entry_line.h"
#include "src/sys/memory.h"
#include "src/sys/text_hash.h"

// One line: where it starts in the image, and the length of its text (no
// newline, no carriage return before it).
struct EntryRef {
  uint32_t pos, len;
};

// The line at p, which ends at a newline (the image's closing one at the
// last, before img_end): its text, without the newline and a carriage
// return before it, and where the next line starts.
struct Line {
  std::string_view text;
  const char* next;
};
inline Line line_at(const char* p, const char* img_end) {
  const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(img_end - p)));
  const size_t len = size_t(nl - p) - (nl > p && nl[-1] == '\r');
  return {{p, len}, nl + 1};
}

// Every line of a dictionary, in order.
class EntryLines {
 public:
  explicit EntryLines(const Dictionary& d);
  size_t size() const { return lines_.size(); }
  const EntryRef& operator[](size_t i) const { return lines_[i]; }
  std::string_view text(size_t i) const { return {d_.chars() + lines_[i].pos, lines_[i].len}; }
  std::string_view key(size_t i) const { return entry_line::key_of(text(i)); }

 private:
  const Dictionary& d_;
  std::vector<EntryRef, UnclearedAllocator<EntryRef>> lines_;
};

// What one pass over a dictionary's lines finds for a merge or a diff, on the cores
// and with no table of its lines: those whose key's text_hash is among
// `keys` (in file order), whether the first line is a header (it does not
// sort before the second), and the first line after that which breaks the
// headword order (counted from 0; 0 when the dictionary is in order).
struct KeyedLines {
  std::vector<EntryRef> lines;
  bool header = false;
  uint64_t first_out_of_order = 0;
};
KeyedLines keyed_lines(const Dictionary& d, const std::unordered_set<uint64_t>& keys);

// The start of the first line after `from` (a line start) whose headword
// sorts after `headword`, or the image's end (length + 1), in a dictionary
// in headword order from `from` on: a binary search over the text.
uint32_t first_line_after(const Dictionary& d, uint32_t from, std::string_view headword);

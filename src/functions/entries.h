// A dictionary's lines as entries, for diff, merge and merge-file: split on
// the cores, each with a hash of its text and of its key.
#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/dict/entry_line.h"
#include "src/sys/memory.h"

// A hash of bytes, eight at a time: equal texts hash alike.
uint64_t text_hash(std::string_view s);

// One line: where it starts in the image, the length of its text (no
// newline, no carriage return before it), and the hashes.
struct EntryRef {
  uint32_t pos, len;
  uint64_t line_hash, key_hash;
};

class EntryLines {
 public:
  explicit EntryLines(const Dictionary& d);
  size_t size() const { return lines_.size(); }
  const EntryRef& operator[](size_t i) const { return lines_[i]; }
  std::string_view text(size_t i) const { return {d_.chars() + lines_[i].pos, lines_[i].len}; }
  std::string_view key(size_t i) const { return entry_line::key_of(text(i)); }
  bool same_text(size_t i, const EntryLines& o, size_t j) const {
    return lines_[i].line_hash == o.lines_[j].line_hash && text(i) == o.text(j);
  }

 private:
  const Dictionary& d_;
  std::vector<EntryRef, UnclearedAllocator<EntryRef>> lines_;
};

// Every line whose key hash is among `keys`, in file order, found by the
// cores.
std::vector<uint32_t> lines_with_keys(const EntryLines& e, const std::unordered_set<uint64_t>& keys);

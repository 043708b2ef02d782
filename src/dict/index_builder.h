// The one index builder: which words of a dictionary the index holds, and
// their order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/dict/compare.h"
#include "src/dict/index_words.h"
#include "src/sys/encoding.h"
#include "src/sys/memory.h"

// An indexed word: the first 12 bytes of its key and its image position.
struct Entry {
  uint64_t k0;  // key bytes 0..7, most significant first
  uint32_t k1;  // key bytes 8..11
  uint32_t pos;
};

// The 20-byte key at pos: every byte from the line's newline on is 0.
void key_at(const uint8_t* img, uint32_t pos, uint8_t key[kKeyBytes]);

// True when a's word sorts before b's: by key, then by position.
bool entry_less(const uint8_t* img, const Entry& a, const Entry& b);

// Entries in memory that is not cleared first: the workers that fill it
// are the first to touch its pages, each its own.
using EntryList = std::vector<Entry, UnclearedAllocator<Entry>>;

// The entries of an image (image.h) of a text of `length` bytes, in text
// order of their positions.
EntryList collect_entries(const uint8_t* img, uint32_t length, bool all_words);

// The same entries in index order, made and sorted on the machine's cores.
EntryList index_entries(const uint8_t* img, uint32_t length, bool all_words);

// The entries of the index of a dictionary's image, in index order, at
// the positions its file has (a UTF-8 file's own, for a converted image).
EntryList built_entries(const class Dictionary& d, bool all_words);

// The bytes of the index file of a dictionary, the one way razerara-index,
// the tests and the fuzz targets make them: entry 0 the file's length, then
// built_entries' positions. The second reads the text as `how` says.
std::string index_file_of(const class Dictionary& d, bool all_words);
std::string build_index_file(std::string_view dict, bool all_words, InputEncoding how = InputEncoding::EucJp);

// An edit of a text: `bytes` put in before the byte at image position `at`
// (1 .. length + 1, the closing newline: after the text).
struct TextInsertion {
  uint32_t at;
  std::string bytes;
};

// The positions of the index of the text that the insertions (in order of
// `at`) make of d's EUC-JP text, made from d's index, which must fit it
// (the index the builder makes, with or without all words): the entries of
// the lines no insertion falls inside, moved by the bytes put in before
// them; those of the lines an insertion falls inside, and of the lines put
// in, found anew; the two merged in the builder's order. The same
// positions the builder finds in the new text.
using EntryPositions = std::vector<uint32_t, UnclearedAllocator<uint32_t>>;
EntryPositions updated_index_positions(const class Dictionary& d, const std::vector<TextInsertion>& edits,
                                       bool all_words);
// The same entries added to `out`, made on the cores a share each.
void write_updated_index(class IndexWriter& out, const class Dictionary& d, const std::vector<TextInsertion>& edits,
                         bool all_words);

// How the old index becomes the new one: the plan the two above carry out.
class IndexUpdate {
 public:
  // Without `places`, a share's entries are not counted first: put() is
  // given k from the share's own start, and size() is 0.
  IndexUpdate(const class Dictionary& d, const std::vector<TextInsertion>& edits, bool all_words, bool places = true);
  uint64_t size() const { return place_.back(); }
  // The most entries share s can have: its old ones and its new words.
  uint64_t part_room(unsigned s) const;
  unsigned parts() const { return unsigned(bound_.size() - 1); }
  // The entries of share s, in order, given to put(k, entries, count) a
  // run at a time, k counting the new index's entries from 0.
  template <class Put>
  void fill(unsigned s, Put put) const;

 private:
  static constexpr int kBlockBits = 12;
  uint32_t moved(uint32_t p) const;        // an old position in the new text
  bool read_anew_at(uint32_t p) const;     // on a line an insertion falls inside
  const class Dictionary& d_;
  std::vector<std::pair<uint32_t, uint32_t>> touched_;
  std::vector<uint32_t> at_, first_edit_, first_touched_;
  std::vector<uint64_t> sum_;
  std::vector<uint32_t> goes_before_, word_pos_, bound_;
  std::vector<uint64_t> place_;
  std::vector<size_t> first_word_;
};

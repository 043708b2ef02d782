// The index file, the one module that knows it: 32-bit entries, least
// significant byte first; entry 0 holds the length of the dictionary it was
// made for, entries 1 .. N the image positions (file offset + 1) of the
// indexed words in key order. Its layout, its loading beside the image
// (mapped, or read whole from a pipe or device), its checks and its writing.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/sys/files.h"

#include "src/dict/compare.h"
#include "src/dict/dictionary.h"
#include "src/dict/dictionary_line.h"

constexpr size_t kEntryBytes = 4;

// Whole entries in a file of that many bytes; 1 to 3 bytes past the last
// whole entry are not an entry.
constexpr uint64_t entries_in(uint64_t file_bytes) { return file_bytes / kEntryBytes; }

inline void append_entry(std::string& file, uint32_t v) {
  const char b[kEntryBytes] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  file.append(b, kEntryBytes);
}

// Entry k of the bytes of an index file.
inline uint32_t entry_of(std::string_view file, size_t k) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(file.data()) + k * kEntryBytes;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Entries read from the file into memory as they stand, made native.
inline void entries_to_native(uint32_t* entries, size_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t k = 0; k < n; ++k) entries[k] = __builtin_bswap32(entries[k]);
  }
}

// Loads the index of files.index into d, whose image is loaded: a regular
// file of whole entries is mapped (the entry after the last reads 0), any
// other file read whole. Checks that entry 0 holds the dictionary's length
// and that every entry points inside the text; a failure ends the run.
void load_index(Dictionary& d, const DictionaryFiles& files);

// Reads the dictionary and its index and checks that every entry points
// inside the text, printing the loading lines; a failure ends the run.
Dictionary load_dictionary(const DictionaryFiles& files, Console& con);

// Says on the console (when it says anything) that an EUC-JP dictionary
// holds lines that are not EUC-JP (text appended from a UTF-8 terminal),
// with the first one's number: every command reads such a file, and check
// names its lines. The cores scan the text for it.
void note_lines_not_euc(const Dictionary& d, Console& con);
// What is wrong with an index file as a whole: no entries beside a
// dictionary that is not empty, or an entry 0 that is not the dictionary's
// length (entry 0 holds the length of the dictionary the index was made
// for: one edit of the dictionary since, and every position may be wrong).
enum class IndexFileFault { None, Empty, OfAnotherText };
inline IndexFileFault index_file_fault(const Dictionary& d) {
  if (d.index_entries == 0) return d.file_length() > 0 ? IndexFileFault::Empty : IndexFileFault::None;
  return d.index[0] != d.file_length() ? IndexFileFault::OfAnotherText : IndexFileFault::None;
}

// The checks of an index as it is loaded (none when they are check's
// findings): entries for a dictionary that is not empty, entry 0 its
// length, and, when asked, every entry inside the text.
void check_loaded_index(const Dictionary& d, const DictionaryFiles& files);

// Writes an index file: entry 0, then each position as it is added; the
// file replaces its old one when the run succeeds ("-" is standard output).
class IndexWriter {
 public:
  IndexWriter(const OutputName& name, uint32_t length);
  void add(uint32_t pos) {
    append_entry(buf_, pos);
    if (buf_.size() >= kFlushBytes) flush();
  }
  // Many entries at once.
  void add_all(const uint32_t* pos, size_t n);
  void close();

 private:
  static constexpr size_t kFlushBytes = size_t(1) << 20;
  void flush();
  std::string buf_;
  OutFile out_;
};

// The builder's order of the entries at image positions a and b: their
// 20-byte keys (every byte from the line's newline on taken as 0, kana and
// case folded), then their positions. True when a stands before b.
inline bool in_builder_order_bytewise(const uint8_t* img, uint32_t a, uint32_t b, int from) {
  bool a_ended = false, b_ended = false;
  for (int i = from; i < kKeyBytes; ++i) {
    uint8_t x = a_ended ? 0 : img[a + i], y = b_ended ? 0 : img[b + i];
    if (x == '\n') a_ended = true, x = 0;
    if (y == '\n') b_ended = true, y = 0;
    x = fold_key_byte(x);
    y = fold_key_byte(y);
    if (x != y) return x < y;
    if (a_ended && b_ended) break;
  }
  return a < b;
}
inline bool in_builder_order(const uint8_t* img, uint32_t a, uint32_t b) {
  // Eight bytes at a time while they are the same and hold no newline (the
  // image's zero room keeps the reads inside it). At the first that differ
  // with no newline before them, their folded bytes mostly decide at once;
  // a newline, or bytes that fold alike, go byte by byte from there.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  int i = 0;
  for (; i + 8 <= kKeyBytes; i += 8) {
    uint64_t x, y;
    memcpy(&x, img + a + i, 8);
    memcpy(&y, img + b + i, 8);
    if constexpr (std::endian::native == std::endian::little) {
      const uint64_t nx = x ^ (kOnes * '\n'), ny = y ^ (kOnes * '\n');
      const uint64_t newlines = ((nx - kOnes) & ~nx & kHighs) | ((ny - kOnes) & ~ny & kHighs);
      const uint64_t diff = x ^ y;
      if (diff == 0 && newlines == 0) continue;
      const int first_diff = diff ? __builtin_ctzll(diff) >> 3 : 8;
      const int first_newline = newlines ? __builtin_ctzll(newlines) >> 3 : 8;
      if (first_diff < first_newline) {
        const uint8_t fx = fold_key_byte(img[a + i + first_diff]), fy = fold_key_byte(img[b + i + first_diff]);
        if (fx != fy) return fx < fy;
        return in_builder_order_bytewise(img, a, b, i + first_diff + 1);
      }
      break;
    } else {
      const uint64_t nl = x ^ (kOnes * '\n');
      if (x != y || ((nl - kOnes) & ~nl & kHighs)) break;
    }
  }
  return in_builder_order_bytewise(img, a, b, i);
}

// The same on the bytes of a UTF-8 dictionary read as it is, each key
// converted as it is read (utf8_lines.h); and the one of the two that
// fits the dictionary.
bool utf8_in_builder_order(const uint8_t* img, uint32_t a, uint32_t b);
inline bool positions_in_builder_order(const Dictionary& d, uint32_t a, uint32_t b) {
  return d.unconverted_utf8 ? utf8_in_builder_order(d.image, a, b) : in_builder_order(d.image, a, b);
}

// An entry's key as the builder orders it, folded once, for a pass that
// compares every entry with the one before it: the 20 folded key bytes,
// zeros from the line's newline on and after them. Two keys so held are
// compared without a branch on their bytes; the order is in_builder_order's.
#ifdef __SSE2__
struct FoldedKey {
  __m128i low, high;  // key bytes 0..15 and 16..31, of which 20..31 are 0
};
inline __m128i folded_bytes(__m128i v) {
  const __m128i capital =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
  v = _mm_or_si128(v, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
  const __m128i katakana = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xA5)));
  return _mm_xor_si128(v, _mm_and_si128(katakana, _mm_set1_epi8(1)));  // 0xA5 as 0xA4
}
inline FoldedKey folded_key(const uint8_t* img, uint32_t pos) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(img + pos));
  uint32_t last4;  // bytes 16..19: the rest would reach into the next cache line more often
  memcpy(&last4, img + pos + 16, 4);
  const __m128i high = _mm_cvtsi32_si128(int(last4));
  const __m128i nl = _mm_set1_epi8('\n');
  const unsigned newlines = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(low, nl))) |
                            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(high, nl))) << 16;
  const int kept = std::min(newlines ? std::countr_zero(newlines) : 32, kKeyBytes);
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i upto = _mm_set1_epi8(char(kept));
  return {_mm_and_si128(folded_bytes(low), _mm_cmplt_epi8(lane, upto)),
          _mm_and_si128(folded_bytes(high), _mm_cmplt_epi8(_mm_add_epi8(lane, _mm_set1_epi8(16)), upto))};
}
// True when key a at position pa comes before key b at pb.
inline bool folded_before(const FoldedKey& a, uint32_t pa, const FoldedKey& b, uint32_t pb) {
  const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a.low, b.low))) |
                        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a.high, b.high))) << 16;
  if (same == 0xFFFFFFFFu) return pa < pb;
  const unsigned below = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a.low, b.low), a.low))) |
                         unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a.high, b.high), a.high))) << 16;
  return below >> std::countr_zero(~same) & 1;
}
#else
struct FoldedKey {
  const uint8_t* img;
  uint32_t pos;
};
inline FoldedKey folded_key(const uint8_t* img, uint32_t pos) { return {img, pos}; }
inline bool folded_before(const FoldedKey& a, uint32_t, const FoldedKey& b, uint32_t) {
  return in_builder_order(a.img, a.pos, b.pos);
}
#endif

// What a walk finds wrong with entry e (1 .. last_entry) as it reads it:
// an entry must stand where a word may start (dictionary_line.h), and
// after the entry before it in the builder's order. No index the builder
// makes has either fault; an index the dictionary was edited around has.
enum class EntryFault { None, Separator, OutOfOrder, Outside };
inline bool stands_where_a_word_may_start(const Dictionary& d, uint32_t pos) {
  return dictionary_line::may_start_word(d.image[pos - 1], d.image[pos]);
}
// The same for a UTF-8 dictionary read as it is (utf8_lines.h).
EntryFault utf8_entry_fault(const Dictionary& d, uint32_t e);
inline EntryFault entry_fault(const Dictionary& d, uint32_t e) {
  if (d.unconverted_utf8) return utf8_entry_fault(d, e);
  const uint32_t pos = d.index[e];
  if (!stands_where_a_word_may_start(d, pos)) return EntryFault::Separator;
  if (e >= 2 && !in_builder_order(d.image, d.index[e - 1], pos)) return EntryFault::OutOfOrder;
  return EntryFault::None;
}

// Ends the run: "nomik.zri does not fit nomik: entry N is out of order!
// Rebuild it with razerara-index." (or "points at a separator").
[[noreturn]] void index_does_not_fit(const Dictionary& d, uint32_t e, EntryFault fault);

// The check of every loaded index against its text, for every command
// that reads it: a spread of kSpreadChecked entries over the whole index,
// each at a word start and in order with both neighbours.
constexpr uint32_t kSpreadChecked = 64;
void check_index_fits_text(const Dictionary& d);
// Ends the run unless the index holds as many entries as the builder finds
// words in the text (with the stop words or without): an index cut short
// reads as a good one up to where it ends, so a read that comes to its
// last entry asks this once (a walk to the end, a search past the last).
void check_index_is_whole(const Dictionary& d);
// The same check, for a command that makes a new index from the old one:
// whether the old holds the stop words too (razerara-index --all-words).
bool index_holds_all_words(const Dictionary& d);
// Ends the run unless entry e (1 .. last_entry) points inside the text,
// where a word may start, in order with the entries on both sides; for
// the ends of a run that a command reads, and the entries a search passes.
void check_entry_among_neighbours(const Dictionary& d, uint32_t e);

// What an index the builder made of the dictionary holds, counted from the
// text by the builder's rule (dictionary_line.h): the headwords (one a line
// that is not empty), and the headwords and readings that begin with kana. A function that read fewer or more of them than the
// text holds was given an index that does not fit.
struct IndexedStarts {
  uint64_t headwords = 0, kana = 0;
};
IndexedStarts count_indexed_starts(const Dictionary& d);

// Ends the run at the first entry that does not fit the dictionary
// (entry_fault), where there is one.
void fail_at_first_entry_that_does_not_fit(const Dictionary& d);

// For a walk over the whole index whose output is that of the entries of
// one kind (headwords, kana), and that counts those it reads: the count
// against the text's, which proves the index whole for that output in
// place of the count of every word. Before the walk, says that it will
// (the walk then leaves its own count out); after it, ends the run unless
// `read` is `in_text`, at the first faulty entry or with the counts.
void count_of_a_kind_to_come(const Dictionary& d);
void check_count_of_a_kind(const Dictionary& d, uint64_t read, uint64_t in_text, const char* kind);

// The first entry of the run of entries whose word begins with the byte
// (folded), found by binary search; 1 when the index holds no such word.
uint32_t find_run_start(const Dictionary& d, uint8_t key);

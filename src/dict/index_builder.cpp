// Collecting the indexed words of a dictionary and sorting them by key.
#include "src/dict/index_builder.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstring>
#include <string_view>
#include <new>
#include <thread>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/dict/compare.h"
#include "src/dict/dictionary.h"
#include "src/dict/utf8_image.h"
#include "src/dict/byte_scan.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/image.h"
#include "src/dict/index_file.h"
#include "src/parallel/work_crew.h"

namespace {

// Calls for_each_indexed_word for every line that starts in [from, to).
template <class Emit>
void ScanLines(const uint8_t* img, uint32_t length, uint32_t from, uint32_t to, bool all_words, Emit&& emit) {
  uint32_t s = from;
  while (s < to) {
    const void* nl = memchr(img + s, '\n', size_t(length + 2 - s));  // the closing newline stops it
    uint32_t e = uint32_t(static_cast<const uint8_t*>(nl) - img);
    dictionary_line::for_each_indexed_word(img, s, e, all_words, emit);
    s = e + 1;
  }
}

Entry MakeEntry(const uint8_t* img, uint32_t pos) {
  uint8_t key[kKeyBytes];
  key_at(img, pos, key);
  uint64_t k0 = 0;
  for (int i = 0; i < 8; ++i) k0 = k0 << 8 | key[i];
  uint32_t k1 = 0;
  for (int i = 8; i < 12; ++i) k1 = k1 << 8 | key[i];
  return Entry{k0, k1, pos};
}

// Key bytes 12..19, for entries whose first 12 key bytes agree.
uint64_t KeyTail(const uint8_t* img, uint32_t pos) {
  uint8_t key[kKeyBytes];
  key_at(img, pos, key);
  uint64_t t = 0;
  for (int i = 12; i < kKeyBytes; ++i) t = t << 8 | key[i];
  return t;
}

}  // namespace

void key_at(const uint8_t* img, uint32_t pos, uint8_t key[kKeyBytes]) {
  const uint8_t* p = img + pos;
  int i = 0;
  for (; i < kKeyBytes && p[i] != '\n'; ++i) key[i] = fold_key_byte(p[i]);
  for (; i < kKeyBytes; ++i) key[i] = 0;
}

bool entry_less(const uint8_t* img, const Entry& a, const Entry& b) {
  if (a.k0 != b.k0) return a.k0 < b.k0;
  if (a.k1 != b.k1) return a.k1 < b.k1;
  uint64_t ta = KeyTail(img, a.pos), tb = KeyTail(img, b.pos);
  if (ta != tb) return ta < tb;
  return a.pos < b.pos;
}

namespace {

// Chunks of the text that begin at line starts, one for each worker.
std::vector<uint32_t> chunks_of(const uint8_t* img, uint32_t length) {
  const unsigned n = length < (1u << 20) ? 1 : worker_count();
  std::vector<uint32_t> bound(n + 1);
  bound[0] = 1;
  bound[n] = length + 1;
  for (unsigned t = 1; t < n; ++t) {
    uint32_t guess = std::max(bound[t - 1], uint32_t(1 + uint64_t(length) * t / n));
    const void* nl = memchr(img + guess, '\n', size_t(length + 1 - guess) + 1);
    bound[t] = uint32_t(static_cast<const uint8_t*>(nl) - img) + 1;
    if (bound[t] > length + 1) bound[t] = length + 1;
  }
  return bound;
}

// Entries are put in buckets by their first two key bytes, the top of k0.
constexpr size_t kBuckets = 65536;
inline size_t bucket_at(const uint8_t* img, uint32_t pos) {
  const uint8_t second = img[pos + 1] == '\n' ? 0 : fold_key_byte(img[pos + 1]);
  return size_t(fold_key_byte(img[pos])) << 8 | second;  // an entry never stands at its line's end
}

// Runs of entries whose first 12 key bytes agree are put in order by the
// rest of their keys, read once for each entry of a run up to this long.
constexpr size_t kTailRun = size_t(32) << 10;

// Sorts a bucket: by the 12 key bytes the entries hold, then each run of
// equal ones by the last 8 key bytes and position.
void sort_bucket(const uint8_t* img, Entry* first, Entry* last, std::vector<std::pair<uint64_t, uint32_t>>& tails) {
  std::sort(first, last, [](const Entry& a, const Entry& b) {
    if (a.k0 != b.k0) return a.k0 < b.k0;
    if (a.k1 != b.k1) return a.k1 < b.k1;
    return a.pos < b.pos;
  });
  for (Entry* run = first; run < last;) {
    Entry* end = run + 1;
    while (end < last && end->k0 == run->k0 && end->k1 == run->k1) ++end;
    const size_t n = size_t(end - run);
    if (n > kTailRun) {
      std::sort(run, end, [img](const Entry& a, const Entry& b) { return entry_less(img, a, b); });
    } else if (n > 1) {
      tails.clear();
      for (Entry* e = run; e < end; ++e) tails.emplace_back(KeyTail(img, e->pos), e->pos);
      std::sort(tails.begin(), tails.end());
      for (size_t k = 0; k < n; ++k) run[k].pos = tails[k].second;
    }
    run = end;
  }
}

}  // namespace

EntryList collect_entries(const uint8_t* img, uint32_t length, bool all_words) {
  const std::vector<uint32_t> bound = chunks_of(img, length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<size_t> count(n + 1, 0);
  run_in_parallel(n, [&](unsigned t) {
    size_t c = 0;
    ScanLines(img, length, bound[t], bound[t + 1], all_words, [&](uint32_t) { ++c; });
    count[t + 1] = c;
  });
  for (unsigned t = 0; t < n; ++t) count[t + 1] += count[t];
  EntryList entries(count[n]);
  run_in_parallel(n, [&](unsigned t) {
    Entry* out = entries.data() + count[t];
    ScanLines(img, length, bound[t], bound[t + 1], all_words, [&](uint32_t pos) { *out++ = MakeEntry(img, pos); });
  });
  return entries;
}

namespace {

// The count of the words of the lines that start in [from, to), by the
// builder's rule (dictionary_line::for_each_word) read as a pass over the
// bytes: a line that is not empty has its headword; the line's first "["
// before its first "/" opens a reading unless the line or the bracket
// closes right after it; after that "/" every run of two or more letters
// that follows no letter or digit is a gloss word, and one of the stop
// words when it is. `from` is a line start.
struct WordCounter {
  const uint8_t* img;
  bool gloss = false, bracket_seen = false;
  IndexWordCount c;

  void gloss_word(uint32_t i) {
    uint32_t n = 2;
    while (n < 4 && dictionary_line::is_letter(img[i + n])) ++n;
    if (n <= 3 && dictionary_line::is_stop_word(img + i, n)) {
      ++c.stop_words;
    } else {
      ++c.words;
    }
  }
  void bracket(uint32_t i) {
    if (!gloss && !bracket_seen && img[i + 1] != '\n' && img[i + 1] != uint8_t(dictionary_line::kReadingClose)) ++c.words;
    bracket_seen = true;
  }
  void newline() { gloss = bracket_seen = false; }
  // One byte at a time, for the tail of a part.
  void byte(uint32_t i) {
    const uint8_t x = img[i];
    if (img[i - 1] == '\n' && x != '\n') ++c.words;  // a headword
    if (x == '\n') return newline();
    if (x == uint8_t(dictionary_line::kGlossMark)) {
      gloss = true;
      return;
    }
    if (x == uint8_t(dictionary_line::kReadingOpen)) return bracket(i);
    const uint8_t before = img[i - 1];
    if (gloss && dictionary_line::is_letter(x) && dictionary_line::is_letter(img[i + 1]) &&
        !dictionary_line::is_letter(before) && !dictionary_line::is_digit(before)) {
      gloss_word(i);
    }
  }
};

#ifdef __SSE2__
inline uint64_t mask_of(__m128i v) { return uint64_t(unsigned(_mm_movemask_epi8(v))); }
inline __m128i letters(__m128i v) {
  const __m128i low = _mm_or_si128(v, _mm_set1_epi8(0x20));
  return _mm_and_si128(_mm_cmpgt_epi8(low, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(low, _mm_set1_epi8('z' + 1)));
}
inline __m128i digits(__m128i v) {
  return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
}
// Masks of 64 bytes from p: bit k for byte p[k].
struct Masks64 {
  uint64_t newline = 0, slash = 0, open = 0, close = 0, letter = 0, digit = 0;
};
inline Masks64 masks_at(const uint8_t* p) {
  Masks64 m;
  const __m128i nl = _mm_set1_epi8('\n'), sl = _mm_set1_epi8(dictionary_line::kGlossMark),
                op = _mm_set1_epi8(dictionary_line::kReadingOpen), cl = _mm_set1_epi8(dictionary_line::kReadingClose);
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
    const int at = 16 * q;
    m.newline |= mask_of(_mm_cmpeq_epi8(v, nl)) << at;
    m.slash |= mask_of(_mm_cmpeq_epi8(v, sl)) << at;
    m.open |= mask_of(_mm_cmpeq_epi8(v, op)) << at;
    m.close |= mask_of(_mm_cmpeq_epi8(v, cl)) << at;
    m.letter |= mask_of(letters(v)) << at;
    m.digit |= mask_of(digits(v)) << at;
  }
  return m;
}
// Bits from each start bit up through the run of `through` bits above it
// (the start's own bit and the first bit not in the run included), `in`
// taken as a start below bit 0; `out` says whether the run went on past
// bit 63. A start inside a run that is already filled reads as 0: such a
// bit is a slash or bracket, never a letter or a first bracket.
inline uint64_t filled(uint64_t starts, uint64_t through, bool in, bool& out) {
  const uint64_t q = through | starts;
  uint64_t sum = q + starts;
  bool carry = sum < q;
  const uint64_t with_in = sum + uint64_t(in);
  carry |= with_in < sum;
  out = carry;
  return with_in ^ q;
}
#endif

IndexWordCount count_part(const uint8_t* img, uint32_t from, uint32_t to) {
  WordCounter w{img, false, false, {}};
  uint32_t i = from;
#ifdef __SSE2__
  // Sixteen bytes at a time, four to a step of 64 (the image's framing and
  // zero room keep the reads one byte before and three after inside it).
  // The parts of each line are masks: the glosses run from the line's first
  // slash to its newline, the reading's bracket is the line's first, before
  // the glosses; each is filled from its start by a carry through the
  // bytes that are no newline, and goes on into the next step.
  for (; i + 64 <= to; i += 64) {
    const Masks64 m = masks_at(img + i);
    const uint8_t before = img[i - 1];
    const uint64_t not_newline = ~m.newline;
    bool gloss_on, bracket_on;
    const uint64_t gloss = filled(m.slash, not_newline & ~m.slash, w.gloss, gloss_on);
    const uint64_t bracketed = filled(m.open, not_newline & ~m.open, w.bracket_seen, bracket_on);
    // Headwords: line starts whose line is not empty.
    const uint64_t starts_line = m.newline << 1 | uint64_t(before == '\n');
    w.c.words += ones(starts_line & not_newline);
    // Readings: the line's first bracket, before its glosses, not closed at
    // once and not the line's last byte.
    const uint64_t seen_before = ((bracketed | m.open) & not_newline) << 1 | uint64_t(w.bracket_seen);
    const uint64_t first_open = m.open & ~seen_before & ~(gloss & ~m.slash);
    for (uint64_t b = first_open; b; b &= b - 1) {
      const uint32_t at = i + unsigned(std::countr_zero(b));
      if (img[at + 1] != '\n' && img[at + 1] != uint8_t(dictionary_line::kReadingClose)) ++w.c.words;
    }
    // Gloss words: two letters after no letter or digit, past the slash.
    const auto is_letter_at = [&](uint32_t k) { return uint64_t(dictionary_line::is_letter(img[k])); };
    const uint64_t word_byte = m.letter | m.digit;
    const uint64_t after_word = word_byte << 1 | uint64_t(dictionary_line::is_letter(before) || dictionary_line::is_digit(before));
    const uint64_t next_letter = m.letter >> 1 | is_letter_at(i + 64) << 63;
    const uint64_t starts = m.letter & next_letter & ~after_word & gloss & ~m.slash;
    // Runs of two or three letters may be stop words; the rest are not.
    const uint64_t third = m.letter >> 2 | is_letter_at(i + 64) << 62 | is_letter_at(i + 65) << 63;
    const uint64_t fourth = m.letter >> 3 | is_letter_at(i + 64) << 61 | is_letter_at(i + 65) << 62 | is_letter_at(i + 66) << 63;
    const uint64_t two = starts & ~third, three = starts & third & ~fourth;
    unsigned stops = 0;
    for (uint64_t b = two; b; b &= b - 1) stops += dictionary_line::is_stop_word(img + i + unsigned(std::countr_zero(b)), 2);
    for (uint64_t b = three; b; b &= b - 1) stops += dictionary_line::is_stop_word(img + i + unsigned(std::countr_zero(b)), 3);
    w.c.words += ones(starts) - stops;
    w.c.stop_words += stops;
    w.gloss = gloss_on;
    w.bracket_seen = bracket_on;
  }
#endif
  for (; i < to; ++i) w.byte(i);
  return w.c;
}

}  // namespace

IndexWordCount count_index_words(const uint8_t* img, uint32_t length) {
  const std::vector<uint32_t> bound = chunks_of(img, length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<IndexWordCount> count(n);
  run_in_parallel(n, [&](unsigned t) { count[t] = count_part(img, bound[t], bound[t + 1]); });
  IndexWordCount all;
  for (const IndexWordCount& c : count) all.words += c.words, all.stop_words += c.stop_words;
  return all;
}

// Each worker counts the entries of its chunk by bucket, then puts each
// where its bucket and chunk place it; the buckets are then sorted on all
// cores, the largest first.
EntryList index_entries(const uint8_t* img, uint32_t length, bool all_words) {
  const std::vector<uint32_t> bound = chunks_of(img, length);
  const unsigned n = unsigned(bound.size() - 1);
  if (n == 1) {
    EntryList entries = collect_entries(img, length, all_words);
    std::sort(entries.begin(), entries.end(), [img](const Entry& a, const Entry& b) { return entry_less(img, a, b); });
    return entries;
  }
  std::vector<std::vector<uint32_t>> at(n);  // a chunk's next place in each bucket
  run_in_parallel(n, [&](unsigned t) {
    at[t].assign(kBuckets, 0);
    ScanLines(img, length, bound[t], bound[t + 1], all_words, [&](uint32_t pos) { ++at[t][bucket_at(img, pos)]; });
  });
  std::vector<uint64_t> start(kBuckets + 1, 0);
  uint64_t total = 0;
  for (size_t b = 0; b < kBuckets; ++b) {
    start[b] = total;
    for (unsigned t = 0; t < n; ++t) {
      const uint32_t c = at[t][b];
      at[t][b] = uint32_t(total);
      total += c;
    }
  }
  start[kBuckets] = total;
  if (total > 0xFFFFFFFFull) throw std::bad_alloc();  // more than an index can hold
  EntryList entries(total);
  run_in_parallel(n, [&](unsigned t) {
    std::vector<uint32_t>& next = at[t];
    ScanLines(img, length, bound[t], bound[t + 1], all_words,
              [&](uint32_t pos) { entries[next[bucket_at(img, pos)]++] = MakeEntry(img, pos); });
  });
  std::vector<uint32_t> order;
  for (size_t b = 0; b < kBuckets; ++b) {
    if (start[b + 1] - start[b] > 1) order.push_back(uint32_t(b));
  }
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return start[a + 1] - start[a] > start[b + 1] - start[b]; });
  std::atomic<size_t> taken{0};
  run_in_parallel(worker_count(), [&](unsigned) {
    std::vector<std::pair<uint64_t, uint32_t>> tails;
    for (size_t i; (i = taken.fetch_add(1)) < order.size();) {
      const size_t b = order[i];
      sort_bucket(img, entries.data() + start[b], entries.data() + start[b + 1], tails);
    }
  });
  return entries;
}

EntryList built_entries(const Dictionary& d, bool all_words) {
  EntryList entries = index_entries(d.image, d.length, all_words);
  if (d.utf8) {
    const unsigned workers = entries.size() < (1u << 16) ? 1 : worker_count();
    static_assert(sizeof(Entry) % sizeof(uint32_t) == 0);
    run_in_parallel(workers, [&](unsigned t) {
      const size_t from = entries.size() * t / workers, to = entries.size() * (t + 1) / workers;
      if (to > from) d.utf8->file_positions(&entries[from].pos, to - from, sizeof(Entry) / sizeof(uint32_t));
    });
  }
  return entries;
}

std::string index_file_of(const Dictionary& d, bool all_words) {
  const EntryList entries = built_entries(d, all_words);
  std::string file;
  file.reserve(kEntryBytes * (entries.size() + 1));
  append_entry(file, d.file_length());
  for (const Entry& e : entries) append_entry(file, e.pos);
  return file;
}

std::string build_index_file(std::string_view dict, bool all_words, InputEncoding how) {
  return index_file_of(dictionary_of_text(dict, how), all_words);
}

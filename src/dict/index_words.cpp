// The builder's count of the words of a text, 64 bytes at a time.
#include "src/dict/index_words.h"

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/dict/byte_scan.h"
#include "src/dict/dictionary_line.h"
#include "src/parallel/work_crew.h"

std::vector<uint32_t> line_chunks(const uint8_t* img, uint32_t length) {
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
  const std::vector<uint32_t> bound = line_chunks(img, length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<IndexWordCount> count(n);
  run_in_parallel(n, [&](unsigned t) { count[t] = count_part(img, bound[t], bound[t + 1]); });
  IndexWordCount all;
  for (const IndexWordCount& c : count) all.words += c.words, all.stop_words += c.stop_words;
  return all;
}


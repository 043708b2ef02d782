// The words the builder indexes, found 64 bytes at a time: counted (a fact
// of the text that an index of it must agree with) or each given in turn,
// and the line-aligned chunks the cores take.
#pragma once
#include <bit>
#include <cstdint>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/dict/dictionary_line.h"

// How many words the builder indexes in an image of `length` bytes: without
// the stop words, and the stop words alone (--all-words indexes both). An
// index that holds another number of entries was not made of this text.
struct IndexWordCount {
  uint64_t words = 0, stop_words = 0;
  bool fits(uint64_t entries) const { return entries == words || entries == words + stop_words; }
};
IndexWordCount count_index_words(const uint8_t* img, uint32_t length);

// Chunks of the image's text that begin at line starts, one for each
// worker (one for a small text): bound[t] .. bound[t + 1] - 1.
std::vector<uint32_t> line_chunks(const uint8_t* img, uint32_t length);

namespace index_words {

// The builder's rule (dictionary_line::for_each_word) read as a pass over
// the bytes: a line that is not empty has its headword; the line's first
// "[" before its first "/" opens a reading unless the line or the bracket
// closes right after it; after that "/" every run of two or more letters
// that follows no letter or digit is a gloss word, and one of the stop
// words when it is.
#ifdef __SSE2__
// The words that start in 64 bytes, as masks: bit k for the byte i + k.
struct WordStarts {
  uint64_t lines;     // headwords
  uint64_t readings;  // the "[" of each reading (the word is the byte after it)
  uint64_t glosses;   // gloss words; of them, those of two and of three letters
  uint64_t two, three;
};
#endif

// The scan's state from one step to the next; the pass starts at a line
// start. The image's framing and zero room keep its reads one byte before
// and three after the 64 bytes inside the image.
struct WordScan {
  const uint8_t* img;
  bool gloss = false, bracket_seen = false;

#ifdef __SSE2__
  static uint64_t mask_of(__m128i v) { return uint64_t(unsigned(_mm_movemask_epi8(v))); }
  static __m128i letters(__m128i v) {
    const __m128i low = _mm_or_si128(v, _mm_set1_epi8(0x20));
    return _mm_and_si128(_mm_cmpgt_epi8(low, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(low, _mm_set1_epi8('z' + 1)));
  }
  static __m128i digits(__m128i v) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  }
  // Bits from each start bit up through the run of `through` bits above it
  // (the start's own bit and the first bit not in the run included), `in`
  // taken as a start below bit 0; `out` says whether the run went on past
  // bit 63. A start inside a run that is already filled reads as 0: such a
  // bit is a slash or bracket, never a letter or a first bracket.
  static uint64_t filled(uint64_t starts, uint64_t through, bool in, bool& out) {
    const uint64_t q = through | starts;
    uint64_t sum = q + starts;
    bool carry = sum < q;
    const uint64_t with_in = sum + uint64_t(in);
    carry |= with_in < sum;
    out = carry;
    return with_in ^ q;
  }
  // The words of img[i .. i + 63], sixteen bytes at a time. The parts of
  // each line are masks: the glosses run from the line's first slash to its
  // newline, the reading's bracket is the line's first, before the glosses;
  // each is filled from its start by a carry through the bytes that are no
  // newline, and goes on into the next step.
  WordStarts starts_at(uint32_t i) {
    using dictionary_line::is_digit;
    using dictionary_line::is_letter;
    uint64_t newline = 0, slash = 0, open = 0, close = 0, letter = 0, digit = 0;
    const __m128i nl = _mm_set1_epi8('\n'), sl = _mm_set1_epi8(dictionary_line::kGlossMark),
                  op = _mm_set1_epi8(dictionary_line::kReadingOpen), cl = _mm_set1_epi8(dictionary_line::kReadingClose);
    for (int q = 0; q < 4; ++q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(img + i + 16 * q));
      const int at = 16 * q;
      newline |= mask_of(_mm_cmpeq_epi8(v, nl)) << at;
      slash |= mask_of(_mm_cmpeq_epi8(v, sl)) << at;
      open |= mask_of(_mm_cmpeq_epi8(v, op)) << at;
      close |= mask_of(_mm_cmpeq_epi8(v, cl)) << at;
      letter |= mask_of(letters(v)) << at;
      digit |= mask_of(digits(v)) << at;
    }
    const uint8_t before = img[i - 1];
    const uint64_t not_newline = ~newline;
    bool gloss_on, bracket_on;
    const uint64_t glossed = filled(slash, not_newline & ~slash, gloss, gloss_on);
    const uint64_t bracketed = filled(open, not_newline & ~open, bracket_seen, bracket_on);
    WordStarts w;
    w.lines = (newline << 1 | uint64_t(before == '\n')) & not_newline;
    // The line's first bracket, before its glosses, not closed at once and
    // not the line's last byte.
    const uint64_t seen_before = ((bracketed | open) & not_newline) << 1 | uint64_t(bracket_seen);
    const uint8_t next = img[i + 64];
    const uint64_t ends_at_once =
        (newline | close) >> 1 | uint64_t(next == '\n' || next == uint8_t(dictionary_line::kReadingClose)) << 63;
    w.readings = open & ~seen_before & ~(glossed & ~slash) & ~ends_at_once;
    // Two letters after no letter or digit, past the slash; runs of two or
    // three letters may be stop words, the rest are not.
    auto letter_at = [&](uint32_t k) { return uint64_t(is_letter(img[k])); };
    const uint64_t after_word = (letter | digit) << 1 | uint64_t(is_letter(before) || is_digit(before));
    const uint64_t next_letter = letter >> 1 | letter_at(i + 64) << 63;
    w.glosses = letter & next_letter & ~after_word & glossed & ~slash;
    const uint64_t third = letter >> 2 | letter_at(i + 64) << 62 | letter_at(i + 65) << 63;
    const uint64_t fourth = letter >> 3 | letter_at(i + 64) << 61 | letter_at(i + 65) << 62 | letter_at(i + 66) << 63;
    w.two = w.glosses & ~third;
    w.three = w.glosses & third & ~fourth;
    gloss = gloss_on;
    bracket_seen = bracket_on;
    return w;
  }
#endif

  // The byte img[i] alone, for the tail of a part: emit(pos, stop) for the
  // word that starts there.
  template <class Emit>
  void byte(uint32_t i, Emit&& emit) {
    using dictionary_line::is_letter;
    const uint8_t x = img[i], before = img[i - 1];
    if (before == '\n' && x != '\n') emit(i, false);  // a headword
    if (x == '\n') {
      gloss = bracket_seen = false;
    } else if (x == uint8_t(dictionary_line::kGlossMark)) {
      gloss = true;
    } else if (x == uint8_t(dictionary_line::kReadingOpen)) {
      if (!gloss && !bracket_seen && img[i + 1] != '\n' && img[i + 1] != uint8_t(dictionary_line::kReadingClose)) {
        emit(i + 1, false);
      }
      bracket_seen = true;
    } else if (gloss && is_letter(x) && is_letter(img[i + 1]) && !is_letter(before) && !dictionary_line::is_digit(before)) {
      unsigned n = 2;
      while (n < 4 && is_letter(img[i + n])) ++n;
      emit(i, n <= 3 && dictionary_line::is_stop_word(img + i, n));
    }
  }
};

// Calls emit(pos, stop) for each word of the lines that start in
// [from, to), from a line start, in order, as for_each_word gives them.
template <class Emit>
void for_each_word_of_lines(const uint8_t* img, uint32_t from, uint32_t to, Emit&& emit) {
  WordScan scan{img};
  uint32_t i = from;
#ifdef __SSE2__
  uint64_t reading_next = 0;  // a reading whose "[" ended the last step
  for (; i + 64 <= to; i += 64) {
    const WordStarts w = scan.starts_at(i);
    for (uint64_t b = w.lines | w.glosses | w.readings << 1 | reading_next; b; b &= b - 1) {
      const unsigned k = unsigned(std::countr_zero(b));
      const uint64_t bit = uint64_t(1) << k;
      emit(i + k, (w.two & bit)     ? dictionary_line::is_stop_word(img + i + k, 2)
                  : (w.three & bit) ? dictionary_line::is_stop_word(img + i + k, 3)
                                    : false);
    }
    reading_next = w.readings >> 63;
  }
  if (reading_next) emit(i, false);
#endif
  for (; i < to; ++i) scan.byte(i, emit);
}

}  // namespace index_words

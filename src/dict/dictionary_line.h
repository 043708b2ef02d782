// The dictionary line, the one definition of its grammar that the index
// builder, the functions and the tests use:
//
//     headword [reading] /gloss/gloss/
//
// The headword is the line's first byte on; the reading, optional, is the
// byte after the first "[" that stands before the first "/"; the glosses
// follow the first "/". Where the index words start and what they are is
// defined here (for_each_indexed_word); so are the old rules by which the
// functions read a word at an index entry, which differ from function to
// function on purpose (each named after the function that keeps it).
//
// Every function here reads the image (image.h): each line ends at a
// newline, so a scan that stops at one needs no bound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "src/dict/byte_scan.h"
#include "src/dict/compare.h"

namespace dictionary_line {

constexpr char kReadingOpen = '[', kReadingClose = ']', kGlossMark = '/';

constexpr bool is_letter(uint8_t c) { return uint8_t((c | 0x20) - 'a') < 26; }
constexpr bool is_digit(uint8_t c) { return uint8_t(c - '0') < 10; }

// The gloss words left out of the index unless all words are asked for,
// each held as its letters in one number.
constexpr uint32_t packed_word(std::string_view w) {
  uint32_t n = 0;
  for (char c : w) n = n << 8 | uint8_t(c);
  return n;
}
inline constexpr const char* kStopWords[] = {"a",  "an", "and", "as", "at", "be", "by", "for",
                                              "in", "is", "it",  "of", "on", "or", "the", "to"};
// The two-letter stop words as bits of a table of letter pairs.
struct TwoLetterStops {
  uint64_t bits[11] = {};
  constexpr TwoLetterStops() {
    for (const char* w : kStopWords) {
      if (w[1] != 0 && w[2] == 0) {
        const unsigned k = unsigned(w[0] - 'a') * 26 + unsigned(w[1] - 'a');
        bits[k / 64] |= uint64_t(1) << (k % 64);
      }
    }
  }
};
inline constexpr TwoLetterStops kTwoLetterStops{};
// Whether the n letters at p (capitals or small) are a stop word.
inline bool is_stop_word(const uint8_t* p, size_t n) {
  if (n == 2) {
    const unsigned k = unsigned((p[0] | 0x20) - 'a') * 26 + unsigned((p[1] | 0x20) - 'a');
    return k < 676 && (kTwoLetterStops.bits[k / 64] >> (k % 64) & 1);
  }
  if (n == 3) {
    const uint32_t w = packed_word(std::string_view(reinterpret_cast<const char*>(p), 3)) | 0x202020u;
    return w == packed_word("and") || w == packed_word("for") || w == packed_word("the");
  }
  return n == 1 && (p[0] | 0x20) == 'a';
}

// Calls emit(pos, stop) for each word of the line [s, e) of the image, e
// its newline, that the index may hold: the headword (the line's first
// byte, for a line that is not empty); the reading, unless the "[" is the
// line's last byte or is closed at once; and in the glosses every run of
// two or more ASCII letters that starts after a byte that is no letter or
// digit. stop is true for a stop word, left out unless all words are asked
// for.
template <class Emit>
inline void for_each_word(const uint8_t* img, uint32_t s, uint32_t e, Emit&& emit) {
  if (s == e) return;
  emit(s, false);
  const uint8_t* line = img + s;
  const uint8_t* end = img + e;
  const uint8_t* slash = static_cast<const uint8_t*>(memchr(line, kGlossMark, size_t(end - line)));
  const uint8_t* upto = slash ? slash : end;
  const uint8_t* bracket = static_cast<const uint8_t*>(memchr(line, kReadingOpen, size_t(upto - line)));
  if (bracket && bracket + 1 < end && bracket[1] != kReadingClose) emit(uint32_t(bracket + 1 - img), false);
  if (!slash) return;
  for (const uint8_t* q = slash + 1; q < end;) {
    if (!is_letter(*q)) {
      ++q;
      continue;
    }
    const uint8_t* r = q;
    while (r < end && is_letter(*r)) ++r;
    const size_t n = size_t(r - q);
    if (n >= 2 && !is_letter(q[-1]) && !is_digit(q[-1])) emit(uint32_t(q - img), is_stop_word(q, n));
    q = r;
  }
}

// Calls emit(pos) for each indexed word of the line [s, e): the words of
// for_each_word, the stop words only when all words are asked for.
template <class Emit>
inline void for_each_indexed_word(const uint8_t* img, uint32_t s, uint32_t e, bool all_words, Emit&& emit) {
  for_each_word(img, s, e, [&](uint32_t pos, bool stop) {
    if (all_words || !stop) emit(pos);
  });
}

// Whether the "[" at image position at is the one that opens the line's
// reading: the line's first "[", with no "/" before it.
inline bool is_reading_bracket(const uint8_t* img, uint32_t at) {
  for (uint32_t q = at - 1; img[q] != '\n'; --q) {
    if (img[q] == uint8_t(kReadingOpen) || img[q] == uint8_t(kGlossMark)) return false;
  }
  return true;
}

// The marks that kana words hold: ・ ヽ ヾ ゝ ゞ and the long vowel ー.
constexpr bool is_kana_mark(uint8_t c1, uint8_t c2) {
  return c1 == 0xA1 && (c2 == 0xA6 || (c2 >= 0xB3 && c2 <= 0xB6) || c2 == 0xBC);
}
// A two-byte character of a kana word: hiragana, katakana, or a mark.
constexpr bool is_kana_char(uint8_t c1, uint8_t c2) { return is_kana_lead(c1) || is_kana_mark(c1, c2); }

// Where an index entry may stand, whatever the line holds: at a line's
// start, right after a "[", or at a byte that is no blank, slash, bracket
// or newline. Every word the builder indexes stands so.
constexpr bool may_start_word(uint8_t before, uint8_t at) {
  if (before == '\n' || before == uint8_t(kReadingOpen)) return true;
  return at != ' ' && at != uint8_t(kGlossMark) && at != uint8_t(kReadingOpen) && at != uint8_t(kReadingClose) &&
         at != '\n';
}

// lookup's rule: the index word at pos ends, for a headword, at a blank,
// slash, bracket or newline; for a reading at its "]" (or a slash, bracket
// or newline); for a gloss word where its letters end.
inline size_t lookup_word_length(const uint8_t* img, uint32_t pos) {
  const uint8_t before = img[pos - 1];
  uint32_t e = pos;
  if (before != '\n' && before != uint8_t(kReadingOpen) && is_letter(img[pos])) {
    while (is_letter(img[e])) ++e;
    return e - pos;
  }
  for (;; ++e) {
    const uint8_t c = img[e];
    if (c == '\n' || c == uint8_t(kReadingClose) || c == uint8_t(kReadingOpen) || c == uint8_t(kGlossMark) ||
        (c == ' ' && before == '\n')) {
      return e - pos;
    }
  }
}

// Key m's rule: the word at an entry ends at a blank, "]" or newline; the
// headword (read from the line's start) also at a slash.
inline size_t merge_word_length(const uint8_t* p, bool headword) {
  const uint8_t* q = p;
  for (;; ++q) {
    const uint8_t c = *q;
    if (c == ' ' || c == uint8_t(kReadingClose) || c == '\n' || (headword && c == uint8_t(kGlossMark))) {
      return size_t(q - p);
    }
  }
}

// Key h's rule: an entry counts when it stands at a line start or right
// after "[" and begins with kana; its word ends at the first blank or "]"
// (a headword at its blank, a reading at its bracket), never past its line.
constexpr bool is_duplicate_kana_entry(uint8_t before, uint8_t first) {
  return (before == '\n' || before == uint8_t(kReadingOpen)) && is_kana_lead(first);
}
inline std::string_view duplicate_kana_word(std::string_view rest_of_line) {
  return rest_of_line.substr(0, rest_of_line.find_first_of(" ]"));
}

// Key d's rule: a line's key is its text up to the first "]" after any
// leading "]"; `whole_line` tells a line without one (its key is then the
// whole line followed by an at sign).
struct DuplicateKey {
  std::string_view text;
  bool whole_line;
};
inline DuplicateKey duplicate_key(const char* line_start) {
  const char* p = line_start;
  while (*p == kReadingClose) ++p;
  const char* q = p + KeyRunWide(reinterpret_cast<const uint8_t*>(p));
  return {std::string_view(p, size_t(q - p)), *q == '\n'};
}

// Key p's rule: the word an entry is listed under is its letters and every
// byte of 0x80 or above, as they stand.
inline size_t listed_word_length(const uint8_t* p) {
  const uint8_t* q = p;
  while (*q >= 0x80 || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z')) ++q;
  return size_t(q - p);
}

}  // namespace dictionary_line

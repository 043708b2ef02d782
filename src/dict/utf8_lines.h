// A UTF-8 dictionary read only where it is read (lookup): the image holds
// the file's own bytes, and each line a search comes to is converted to
// EUC-JP on its own, with where each of its bytes stands in the file.
#pragma once
#include <cstdint>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/dict/compare.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/index_file.h"
#include "src/sys/euc_utf8.h"

// One line of such a dictionary in EUC-JP, framed as an image is ("\n"
// before it, "\n" and zeros after), and the file position of each of its
// bytes (and of its end).
struct ConvertedLine {
  std::vector<uint8_t> image;
  std::vector<uint32_t> file_position;  // of image position k (1 .. the line's length + 1)
  uint32_t line_start = 0;              // in the file
  // The image position of the character at a file position of the line; 0
  // where no character starts there.
  uint32_t at(uint32_t file_pos) const;
};
ConvertedLine converted_line(const Dictionary& d, uint32_t file_pos);

// The first byte of the EUC-JP of the UTF-8 character at p, where it has
// one (0 else). Reads up to 4 bytes, as an image allows.
inline uint8_t utf8_first_euc_byte(const uint8_t* p) {
  if (*p < 0x80) return *p;
  return uint8_t(euc_utf8::euc_form(euc_utf8::tables(), euc_utf8::decode_utf8(p, 4)));
}

// Whether the UTF-8 character at p (n bytes left) is one of the two-byte
// kana characters and marks of EUC-JP (dictionary_line::is_kana_char); its
// length in `bytes`.
inline bool utf8_kana_char(const uint8_t* p, size_t n, unsigned& bytes) {
  const euc_utf8::Utf8Char ch = euc_utf8::decode_utf8(p, n);
  const uint32_t euc = euc_utf8::euc_form(euc_utf8::tables(), ch);
  bytes = ch.bytes;
  return euc_utf8::packed_length(euc) == 2 && dictionary_line::is_kana_char(uint8_t(euc), uint8_t(euc >> 8));
}

// Whether a position of such a text lies inside a character, past its
// first byte.
inline bool inside_a_utf8_character(const uint8_t* p) { return (*p & 0xC0) == 0x80; }

// Whether the UTF-8 character at p is kana: one whose EUC-JP begins with a
// kana lead byte (compare.h). Reads up to 3 bytes, as an image allows.
inline bool utf8_kana_start(const uint8_t* p) {
  return p[0] == 0xE3 && is_kana_lead(utf8_first_euc_byte(p));  // kana lie in U+3000 .. U+3FFF
}

// The builder's key of the UTF-8 text at p, converted as it is read: the
// first 20 bytes of its EUC-JP folded, zeros from its line's end on. Every
// character must have an EUC-JP form; the image's zero room ends a cut one.
void utf8_key_at(const uint8_t* p, uint8_t key[kKeyBytes]);
// The builder's order of two such keys and their places.
bool keys_in_order(const uint8_t* ka, uint32_t a, const uint8_t* kb, uint32_t b);

#ifdef __SSE2__
// The same key folded as folded_key() holds an EUC-JP one (index_file.h),
// for a pass that compares every entry with the one before it: a key whose
// bytes up to its newline or its 20th are ASCII is its EUC-JP key already.
FoldedKey utf8_folded_key(const uint8_t* img, uint32_t pos);
#endif

// The checks every index read is held to, on such a dictionary: entry e
// inside the text, at a character where a word may start, in the builder's
// order with the entries on both sides; and the count of all the entries
// against the words of the whole text (converted for it).
void check_utf8_entry_among_neighbours(const Dictionary& d, uint32_t e);
void check_utf8_index_is_whole(const Dictionary& d);

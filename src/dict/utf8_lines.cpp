// Lines of a UTF-8 dictionary converted one at a time, and the index's
// checks on them.
#include "src/dict/utf8_lines.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "src/dict/dictionary_line.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_words.h"
#include "src/sys/errors.h"
#include "src/sys/euc_utf8.h"
#include "src/sys/messages.h"

uint32_t ConvertedLine::at(uint32_t file_pos) const {
  for (uint32_t k = 1; k < file_position.size(); ++k) {
    if (file_position[k] == file_pos && (k == 1 || file_position[k - 1] != file_pos)) return k;
    if (file_position[k] > file_pos) break;
  }
  return 0;
}

ConvertedLine converted_line(const Dictionary& d, uint32_t file_pos) {
  ConvertedLine c;
  uint32_t from = d.line_start_of(file_pos);
  const uint8_t* const img = d.image;
  const uint32_t end = uint32_t(static_cast<const uint8_t*>(memchr(img + file_pos, '\n', d.length + 2 - file_pos)) - img);
  // The byte order mark is no part of the first line's text.
  if (from == 1 && d.length >= 3 && img[1] == 0xEF && img[2] == 0xBB && img[3] == 0xBF) from = 4;
  c.line_start = from;
  c.image.reserve(2 * (end - from) + kKeyBytes + 4);
  c.image.push_back('\n');
  c.file_position.push_back(from - 1);
  struct Sink {
    ConvertedLine& c;
    const uint8_t* p;
    uint32_t from;
    void ascii(size_t at, size_t len) {
      for (size_t k = 0; k < len; ++k) {
        c.image.push_back(p[at + k]);
        c.file_position.push_back(uint32_t(from + at + k));
      }
    }
    void character(size_t at, const euc_utf8::Utf8Char&, uint32_t euc) {
      uint8_t bytes[4];
      const unsigned n = unsigned(euc_utf8::put_euc(bytes, euc) - bytes);
      for (unsigned k = 0; k < n; ++k) {
        c.image.push_back(bytes[k]);
        c.file_position.push_back(uint32_t(from + at));
      }
    }
  } sink{c, img + from, from};
  euc_utf8::each_character(euc_utf8::tables(), img + from, end - from, sink);
  c.image.push_back('\n');
  c.file_position.push_back(end);
  c.image.resize(c.image.size() + kKeyBytes + 8, 0);
  return c;
}

namespace {

// The EUC-JP of the UTF-8 text at p up to its newline or its 20th byte, at
// euc (room for 23); returns how many bytes it took, which may pass 20 by a
// character's last bytes.
int euc_key_bytes(const uint8_t* p, uint8_t* euc) {
  const euc_utf8::Tables& t = euc_utf8::tables();
  int n = 0;
  while (n < kKeyBytes && *p != '\n') {
    if (*p < 0x80) {
      euc[n++] = *p++;
      continue;
    }
    const euc_utf8::Utf8Char ch = euc_utf8::decode_utf8(p, 4);
    n = int(euc_utf8::put_euc(euc + n, euc_utf8::euc_form(t, ch)) - euc);
    p += ch.bytes;
  }
  return n;
}

}  // namespace

void utf8_key_at(const uint8_t* p, uint8_t key[kKeyBytes]) {
  uint8_t euc[kKeyBytes + 4];
  const int n = euc_key_bytes(p, euc);
  int i = 0;
  for (; i < std::min(n, kKeyBytes); ++i) key[i] = fold_key_byte(euc[i]);
  for (; i < kKeyBytes; ++i) key[i] = 0;
}

bool keys_in_order(const uint8_t* ka, uint32_t a, const uint8_t* kb, uint32_t b) {
  const int c = memcmp(ka, kb, kKeyBytes);
  return c != 0 ? c < 0 : a < b;  // positions in the file are in the image's order
}

#ifdef __SSE2__
FoldedKey utf8_folded_key(const uint8_t* img, uint32_t pos) {
  // The key's bytes as they stand, folded; folding leaves a byte above
  // ASCII above ASCII, and the bytes past the key are zeros.
  const FoldedKey as_it_stands = folded_key(img, pos);
  if (_mm_movemask_epi8(_mm_or_si128(as_it_stands.low, as_it_stands.high)) == 0) return as_it_stands;
  // Its EUC-JP up to the 20th byte, framed by a newline, folded as an
  // image's key is.
  uint8_t euc[kKeyBytes + 12] = {};
  const int n = euc_key_bytes(img + pos, euc);
  if (n < kKeyBytes) euc[n] = '\n';
  return folded_key(euc, 0);
}
#endif

bool utf8_in_builder_order(const uint8_t* img, uint32_t a, uint32_t b) {
  uint8_t ka[kKeyBytes], kb[kKeyBytes];
  utf8_key_at(img + a, ka);
  utf8_key_at(img + b, kb);
  return keys_in_order(ka, a, kb, b);
}

namespace {

// An entry's key and place, as the builder orders them.
struct EntryKey {
  uint8_t key[kKeyBytes];
  uint32_t pos;
};

// The key of entry e as the builder orders it, or what keeps it from
// having one: a position outside the text, or where no word may start.
EntryFault key_of_entry(const Dictionary& d, uint32_t e, EntryKey& key) {
  const uint32_t pos = d.index[e];
  if (pos - 1 >= d.length) return EntryFault::Outside;
  const ConvertedLine line = converted_line(d, pos);
  const uint32_t at = line.at(pos);
  if (at == 0) return EntryFault::Outside;
  if (!dictionary_line::may_start_word(line.image[at - 1], line.image[at])) return EntryFault::Separator;
  key_at(line.image.data(), at, key.key);
  key.pos = pos;
  return EntryFault::None;
}

bool in_order(const EntryKey& a, const EntryKey& b) { return keys_in_order(a.key, a.pos, b.key, b.pos); }

}  // namespace

EntryFault utf8_entry_fault(const Dictionary& d, uint32_t e) {
  // The bytes a word may not start at, and those before it that let any
  // start, are ASCII: the same in the file as in its EUC-JP.
  const uint32_t pos = d.index[e];
  if (pos - 1 >= d.length || inside_a_utf8_character(d.image + pos)) return EntryFault::Outside;  // or inside a character
  if (!stands_where_a_word_may_start(d, pos)) return EntryFault::Separator;
  if (e >= 2 && !utf8_in_builder_order(d.image, d.index[e - 1], pos)) return EntryFault::OutOfOrder;
  return EntryFault::None;
}

void check_utf8_entry_among_neighbours(const Dictionary& d, uint32_t e) {
  if (e == 0 || e > d.last_entry) return;
  const bool before = e >= 2, after = e < d.last_entry;
  EntryKey keys[3];
  const uint32_t which[3] = {before ? e - 1 : e, e, after ? e + 1 : e};
  for (int k = 0; k < 3; ++k) {
    if (const EntryFault f = key_of_entry(d, which[k], keys[k]); f != EntryFault::None) index_does_not_fit(d, which[k], f);
  }
  if (before && !in_order(keys[0], keys[1])) index_does_not_fit(d, e, EntryFault::OutOfOrder);
  if (after && !in_order(keys[1], keys[2])) index_does_not_fit(d, e + 1, EntryFault::OutOfOrder);
}

void check_utf8_index_is_whole(const Dictionary& d) {
  if (d.whole_index_checked || d.index_checks_are_findings) return;
  d.whole_index_checked = true;
  const Dictionary whole = dictionary_of_text(std::string_view(d.chars() + 1, d.length), InputEncoding::Utf8, d.text_name);
  const IndexWordCount words = count_index_words(whole.image, whole.length);
  if (!words.fits(d.last_entry)) fail(message::index_entries_differ(d.index_name, d.text_name, d.last_entry, words.words));
}

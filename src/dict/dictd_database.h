// The dict protocol's database, as dictd reads it: NAME.index, a line a
// look-up word ("word<TAB>offset<TAB>length", the numbers in dictd's
// base-64 digits, sorted by the word's bytes with ASCII capitals as small
// letters, as dictfmt --allchars writes them), and NAME.dict.dz, the
// definitions compressed by dictzip's rule (gzip whose extra field "RA"
// tells the compressed size of each chunk, for reads at any place).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dictd {

// n in dictd's base-64 digits (A-Z a-z 0-9 + /), most significant first.
std::string base64_number(uint64_t n);
uint64_t number_of_base64(std::string_view digits);

// A look-up word (UTF-8, as the index writes it: the caller keeps its
// bytes) and its definition's place in the uncompressed data.
struct IndexLine {
  const char* word;
  uint32_t size;
  uint32_t length;
  uint64_t offset;
};
// The first eight bytes of a word, most significant first, zeros after
// its end: most lines are ordered by them alone.
inline uint64_t prefix_of(std::string_view w) {
  uint64_t p = 0;
  for (size_t k = 0; k < 8; ++k) p = p << 8 | (k < w.size() ? uint8_t(w[k]) : 0);
  return p;
}
// The word as the index holds it: ASCII capitals made small, a control
// byte (a tab) a blank.
void make_index_word(char* utf8, size_t n);
// The index's text of the lines, sorted as dictd looks them up (by the
// word's bytes, then the place), sorted and written on the cores; in
// pieces, to be written one after another. `parts` are the lines as the
// cores found them, each part's offsets counted from its `base`.
std::vector<std::string> index_text(std::vector<std::vector<IndexLine>>&& parts, const std::vector<uint64_t>& base);

// The data compressed as dictzip writes it, in chunks of at most 58315
// bytes, compressed on the cores; `mtime` goes into the gzip header. In
// pieces, to be written one after another.
// `data` is the pieces of the text one after another.
std::vector<std::string> dictzip(const std::vector<std::string_view>& data, uint32_t mtime = 0);

}  // namespace dictd

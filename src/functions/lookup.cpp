// lookup: the dictionary lines that hold a word, found through the index by
// binary search on the key rule; only the lines printed are read.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "src/dict/compare.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_file.h"
#include "src/functions/functions.h"

namespace {

// The folded bytes of a key: A-Z as a-z, katakana as hiragana.
std::string folded(std::string_view key) {
  std::string f(key);
  for (char& c : f) c = char(fold_key_byte(uint8_t(c)));
  return f;
}

// The key (folded) against the index key of the entry at pos, as the
// builder orders them (zeros from the line's newline on; a NUL byte is a
// byte like any other): 0 where the entry's key begins with the key's
// first 20 bytes, else the difference of the first bytes that differ.
int compare_with_entry(std::string_view key, const uint8_t* img, uint32_t pos) {
  uint8_t entry[kKeyBytes];
  key_at(img, pos, entry);
  const size_t n = std::min<size_t>(key.size(), kKeyBytes);
  for (size_t i = 0; i < n; ++i) {
    if (uint8_t(key[i]) != entry[i]) return int(uint8_t(key[i])) - int(entry[i]);
  }
  return 0;
}

// Text for a terminal: a control byte (but a tab) as ^X, and DEL as ^?,
// so that a line of the dictionary cannot set the terminal's title or
// clear its screen.
void write_shown(OutFile& out, std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = uint8_t(text[i]);
    if ((c >= 0x20 && c != 0x7F) || c == '\t') continue;
    out.write_plain(text.data() + from, i - from);
    const char shown[2] = {'^', c == 0x7F ? '?' : char(c + '@')};
    out.write_plain(shown, 2);
    from = i + 1;
  }
  out.write_plain(text.data() + from, text.size() - from);
}

}  // namespace

bool lookup(const Dictionary& d, const LookupOptions& options, OutFile& out) {
  std::unordered_set<uint32_t> printed;  // line starts
  bool any = false;
  for (const std::string& word : options.words) {
    if (word.empty()) continue;
    const std::string key = folded(word);
    // The first entry whose key does not sort below the key's 20 bytes.
    uint32_t lo = 1, hi = d.last_entry + 1;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      // Each entry the search passes is held to both of its neighbours,
      // so that a stale entry cannot steer it past the key's run.
      check_entry_among_neighbours(d, mid);
      if (compare_with_entry(key, d.image, d.index[mid]) > 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // The run's ends are held to the entries on both sides of them, and
    // each entry in it to its neighbours.
    if (lo >= 2) check_entry_among_neighbours(d, lo - 1);
    uint32_t e = lo;
    for (; e <= d.last_entry; ++e) {
      check_entry_among_neighbours(d, e);
      const uint32_t pos = d.index[e];
      if (compare_with_entry(key, d.image, pos) != 0) break;  // past the run of the key's 20 bytes
      const uint32_t end = pos + uint32_t(dictionary_line::lookup_word_length(d.image, pos));
      const std::string_view text(d.chars() + pos, end - pos);
      if (text.size() < key.size() || (!options.prefix && text.size() != key.size())) continue;
      if (folded(text.substr(0, key.size())) != key) continue;
      any = true;
      const uint32_t start = d.line_start_of(pos);
      if (!printed.insert(start).second) continue;
      const std::string_view line = d.line_from(start);
      if (!options.highlight) {
        out.write_plain(line.data(), line.size());
      } else {
        // The word marked as grep --color marks a match; the line's control
        // bytes shown, not obeyed, by the terminal.
        const size_t at = pos - start, n = options.prefix ? key.size() : text.size();
        write_shown(out, line.substr(0, at));
        out.write_plain("\x1b[01;31m\x1b[K", 11);
        write_shown(out, line.substr(at, n));
        out.write_plain("\x1b[m\x1b[K", 6);
        write_shown(out, line.substr(at + n));
      }
      out.write_plain("\n", 1);
    }
    // A run that ends with the index, or a word that would sort after its
    // last entry, may be in the entries of a whole one: an index cut short
    // is whole up to its last entry.
    if (e > d.last_entry) check_index_is_whole(d);
  }
  return any;
}

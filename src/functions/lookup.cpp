// lookup: the dictionary lines that hold a word, found through the index by
// binary search on the key rule (only the lines printed are read), or that
// contain it, found by a scan of the text on the cores.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "src/dict/compare.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_file.h"
#include "src/dict/index_words.h"
#include "src/dict/romaji.h"
#include "src/dict/utf8_lines.h"
#include "src/functions/functions.h"
#include "src/parallel/work_crew.h"
#include "src/sys/terminal_text.h"
#include "src/sys/utf8_writer.h"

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

namespace {

// Where lookup reads entries, two ways: each gives for entry e a view,
// an image that holds the entry's word at `at`, and tells a match there,
// the bytes [at, stop) of the view, in the dictionary's own positions.

// The dictionary's own image.
struct ImageEntries {
  const Dictionary& d;
  struct View {
    const uint8_t* img;
    uint32_t at;
  };
  void check(uint32_t e) const { check_entry_among_neighbours(d, e); }
  View view(uint32_t e) const { return {d.image, d.index[e]}; }
  LookupMatch match(const View& v, uint32_t stop) const { return {d.line_start_of(v.at), v.at, stop - v.at}; }
  void whole() const { check_index_is_whole(d); }
};

// A UTF-8 dictionary kept unconverted: each entry read has its line
// converted, and a match is told in the file's positions.
struct Utf8Entries {
  const Dictionary& d;
  struct View {
    ConvertedLine line;
    const uint8_t* img;
    uint32_t at;
  };
  void check(uint32_t e) const { check_utf8_entry_among_neighbours(d, e); }
  View view(uint32_t e) const {
    View v{converted_line(d, d.index[e]), nullptr, 0};
    v.img = v.line.image.data();
    v.at = v.line.at(d.index[e]);
    return v;
  }
  LookupMatch match(const View& v, uint32_t stop) const {
    const std::vector<uint32_t>& file = v.line.file_position;
    return {v.line.line_start, file[v.at], file[stop] - file[v.at]};
  }
  void whole() const { check_utf8_index_is_whole(d); }
};

template <class Entries>
std::vector<LookupMatch> matches_in(const Entries& entries, uint32_t last_entry, std::string_view word, bool prefix) {
  std::vector<LookupMatch> found;
  const std::string key = folded(word);
  // The first entry whose key does not sort below the key's 20 bytes. Each
  // entry the search passes is held to both of its neighbours, so that a
  // stale entry cannot steer it past the key's run.
  uint32_t lo = 1, hi = last_entry + 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    entries.check(mid);
    const auto v = entries.view(mid);
    if (compare_with_entry(key, v.img, v.at) > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // The run's ends are held to the entries on both sides of them, and each
  // entry in it to its neighbours.
  if (lo >= 2) entries.check(lo - 1);
  uint32_t e = lo;
  for (; e <= last_entry; ++e) {
    entries.check(e);
    const auto v = entries.view(e);
    if (compare_with_entry(key, v.img, v.at) != 0) break;  // past the run of the key's 20 bytes
    const uint32_t end = v.at + uint32_t(dictionary_line::lookup_word_length(v.img, v.at));
    const std::string_view text(reinterpret_cast<const char*>(v.img) + v.at, end - v.at);
    if (text.size() < key.size() || (!prefix && text.size() != key.size())) continue;
    if (folded(text.substr(0, key.size())) != key) continue;
    found.push_back(entries.match(v, prefix ? v.at + uint32_t(key.size()) : end));
  }
  // A run that ends with the index, or a word that would sort after its
  // last entry, may be in the entries of a whole one: an index cut short is
  // whole up to its last entry.
  if (e > last_entry) entries.whole();
  return found;
}

}  // namespace

std::vector<LookupMatch> lookup_matches(const Dictionary& d, std::string_view word, bool prefix) {
  if (word.empty()) return {};
  if (d.unconverted_utf8) return matches_in(Utf8Entries{d}, d.last_entry, word, prefix);
  return matches_in(ImageEntries{d}, d.last_entry, word, prefix);
}

std::vector<LookupMatch> lines_containing(const Dictionary& d, std::string_view word, size_t limit) {
  std::vector<LookupMatch> found;
  // No line holds a newline: a word with one would match across lines.
  if (word.empty() || d.length == 0 || limit == 0 || word.find('\n') != std::string_view::npos) return found;
  // The text is searched folded as lookup folds keys (capitals as small
  // letters, katakana as hiragana), a part of it at a time, for the word
  // folded so. A UTF-8 text kept unconverted has its capitals folded, and
  // is searched for the word's kana both as hiragana and as katakana.
  const bool utf8 = d.unconverted_utf8;
  uint8_t fold[256];
  for (int c = 0; c < 256; ++c) fold[c] = utf8 ? uint8_t(c >= 'A' && c <= 'Z' ? c | 0x20 : c) : fold_key_byte(uint8_t(c));
  std::vector<std::string> forms = {folded(word)};
  if (utf8) {
    // The word's hiragana, and the same as katakana.
    std::string katakana = folded(word);
    for (size_t k = 0; k < katakana.size(); k += uint8_t(katakana[k]) < 0x80 ? 1 : uint8_t(katakana[k]) == 0x8F ? 3 : 2) {
      if (uint8_t(katakana[k]) == 0xA4) katakana[k] = char(0xA5);
    }
    forms = {utf8_text(folded(word)), utf8_text(katakana)};
    for (std::string& f : forms) {
      for (char& c : f) c = char(fold[uint8_t(c)]);
    }
    if (forms[1] == forms[0]) forms.pop_back();
  }
  auto char_length = [utf8](uint8_t c) -> size_t {
    if (utf8) return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return c < 0x80 ? 1 : c == 0x8F ? 3 : 2;
  };
  const std::vector<uint32_t> bound = line_chunks(d.image, d.length);
  const unsigned n = unsigned(bound.size() - 1);
  std::vector<std::vector<LookupMatch>> part(n);
  run_in_parallel(n, [&](unsigned t) {
    constexpr size_t kChunk = size_t(1) << 20;
    const uint8_t* const img = d.image;
    const uint32_t stop = std::min(bound[t + 1], d.length + 1);
    std::vector<uint8_t> buf;
    std::vector<LookupMatch> hits;
    for (uint32_t from = bound[t]; from < stop && part[t].size() < limit;) {
      // A run of whole lines, folded.
      uint32_t to = stop;
      if (to - from > kChunk) {
        to = uint32_t(static_cast<const uint8_t*>(memchr(img + from + kChunk, '\n', d.length + 2 - from - kChunk)) - img) + 1;
        to = std::min(to, stop);
      }
      buf.resize(to - from + 1);
      for (uint32_t k = from; k < to; ++k) buf[k - from] = fold[img[k]];
      buf[to - from] = '\n';
      hits.clear();
      for (const std::string& f : forms) {
        const uint8_t* b = buf.data();
        for (size_t at = 0; at + f.size() <= to - from;) {
          const void* h = memmem(b + at, (to - from) - at, f.data(), f.size());
          if (!h) break;
          const size_t hit = size_t(static_cast<const uint8_t*>(h) - b);
          const void* before = hit > 0 ? memrchr(b, '\n', hit) : nullptr;
          const size_t line = before ? size_t(static_cast<const uint8_t*>(before) - b) + 1 : 0;
          // A match at a character's start: not inside one.
          size_t lead = line;
          while (lead < hit) lead += char_length(img[from + lead]);
          if (lead != hit) {
            at = hit + 1;
            continue;
          }
          hits.push_back({uint32_t(from + line), uint32_t(from + hit), uint32_t(f.size())});
          at = size_t(static_cast<const uint8_t*>(memchr(b + hit, '\n', (to - from) + 1 - hit)) - b) + 1;
        }
      }
      // A line once, at its first match, in file order.
      std::sort(hits.begin(), hits.end(), [](const LookupMatch& x, const LookupMatch& y) {
        return x.line_start != y.line_start ? x.line_start < y.line_start : x.word_pos < y.word_pos;
      });
      for (size_t k = 0; k < hits.size() && part[t].size() < limit; ++k) {
        if (k == 0 || hits[k].line_start != hits[k - 1].line_start) part[t].push_back(hits[k]);
      }
      from = to;
    }
  });
  for (auto& p : part) {
    for (const LookupMatch& m : p) {
      if (found.size() == limit) return found;
      found.push_back(m);
    }
  }
  return found;
}

bool lookup(const Dictionary& d, const LookupOptions& options, OutFile& out) {
  std::unordered_set<uint32_t> printed;  // line starts
  bool any = false;
  for (const std::string& word : options.words) {
    std::vector<LookupMatch> matches;
    if (options.contains) {
      matches = lines_containing(d, word, ~size_t(0));
    } else {
      matches = lookup_matches(d, word, options.prefix);
      // A word in romaji finds its kana too.
      if (const std::optional<std::string> kana = hiragana_of_romaji(word)) {
        const std::vector<LookupMatch> more = lookup_matches(d, euc_of(*kana), options.prefix);
        matches.insert(matches.end(), more.begin(), more.end());
      }
    }
    for (const LookupMatch& m : matches) {
      any = true;
      if (!printed.insert(m.line_start).second) continue;
      const std::string_view line = d.line_from(m.line_start);
      if (!options.highlight) {
        out.write_plain(line.data(), line.size());
      } else {
        // The word marked as grep --color marks a match; the line's control
        // bytes shown, not obeyed, by the terminal.
        const size_t at = m.word_pos - m.line_start, n = m.word_len;
        write_shown(out, line.substr(0, at));
        out.write_plain("\x1b[01;31m\x1b[K", 11);
        write_shown(out, line.substr(at, n));
        out.write_plain("\x1b[m\x1b[K", 6);
        write_shown(out, line.substr(at + n));
      }
      out.write_plain("\n", 1);
    }
  }
  return any;
}

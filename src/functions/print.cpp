// Key p: the print listing nomik.prn, in English (alpha) or kana order.
#include <algorithm>
#include <cstring>
#include <string>

#include "src/dict/byte_scan.h"
#include "src/dict/compare.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/index_file.h"
#include "src/dict/index_walk.h"
#include "src/dict/utf8_lines.h"
#include "src/functions/functions.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/terminal_text.h"

namespace {

// The print file's own characters, in EUC; in the listing of a UTF-8
// dictionary read as it is, in UTF-8. Each is written four bytes at once
// (the output has room), and counts its own.
struct Mark {
  char bytes[4] = {};
  size_t n = 0;
  Mark(std::string_view euc, bool utf8) {
    const std::string b = utf8 ? utf8_of(euc) : std::string(euc);
    n = std::min(b.size(), sizeof bytes);
    memcpy(bytes, b.data(), n);
  }
};
struct Marks {
  Mark open_lenticular, close_lenticular;  // before a headword; at the line's first space after it
  Mark open_paren, close_paren;            // for the reading's "[" and "]"
  explicit Marks(bool utf8)
      : open_lenticular("\xA1\xDA", utf8), close_lenticular("\xA1\xDB", utf8), open_paren("\xA1\xCA", utf8),
        close_paren("\xA1\xCB", utf8) {}
};

// Copies (or, when skipping, passes over) the bytes from p on that the line
// rules treat like any other, and stops at the first that they look at:
// brackets, slash, control bytes and the newline, and the blank while it
// still ends the headword or a skipped reading. The copy goes in blocks of
// sixteen bytes: the image's spare bytes make reading past the line safe,
// and the output has room for sixteen bytes more.
inline void copy_plain(const uint8_t*& p, char*& o, bool skip, bool blank_counts) {
  const size_t run = PlainRunWide(p, blank_counts ? 0x20 : 0x1F);
  if (!skip) {
    for (size_t i = 0; i < run; i += 16) memcpy(o + i, p + i, 16);
    o += run;
  }
  p += run;
}

inline char* put(char* o, const Mark& m) {
  memcpy(o, m.bytes, sizeof m.bytes);
  return o + m.n;
}

struct PrintLine {
  bool alpha;
  bool tabs;
  Marks marks;

  // The indexed word, by key p's rule (dictionary_line.h).
  static size_t key_word_length(const uint8_t* p) { return dictionary_line::listed_word_length(p); }

  // Writes the key word and the dictionary line from its start to the byte
  // before its newline; o has room for key + 20 + 3 bytes per line byte (4 in UTF-8).
  char* write(char* o, const uint8_t* word, size_t key, const uint8_t* p) const {
    memcpy(o, word, key);
    o += key;
    bool skip = false, brace = false, hit = false;
    if (word == p) {
      skip = true;  // the headword is the key word already written
    } else {
      if (tabs) *o++ = '\t';
      o = put(o, marks.open_lenticular);
      brace = true;
    }
    for (;; ++p) {
      copy_plain(p, o, skip, skip || brace);
      const uint8_t cc = *p;
      if (cc == '\n') return o;
      if (cc == ' ') {
        skip = false;
        if (brace) {
          brace = false;
          o = put(o, marks.close_lenticular);
        }
      }
      if (skip && cc == ']') {
        skip = false;
        continue;
      }
      if (cc == '[') {
        if (!alpha) {
          skip = true;  // kana order leaves the reading out
        } else {
          if (tabs) *o++ = '\t';
          o = put(o, marks.open_paren);
          continue;
        }
      }
      if (alpha && cc == ']') {
        o = put(o, marks.close_paren);
        continue;
      }
      if (skip) continue;
      if (cc == '/') {
        // The first slash opens the glosses; later ones join them, except
        // the closing slash right before the line end.
        if (!hit) {
          hit = true;
          if (tabs) *o++ = '\t';
        } else if (p[1] >= 0x20) {
          *o++ = ',', *o++ = ' ';
        }
        continue;
      }
      if (cc >= 0x20) *o++ = char(cc);  // control bytes are never written
    }
  }
};

// Kana order passes over lines whose headword begins with kana but holds
// any other two-byte character than kana and their marks; in UTF-8 read as
// it is, any character whose EUC-JP is no such character.
bool headword_all_kana(const uint8_t* line) {
  for (const uint8_t* z = line; *z > 0x7F; z += 2) {
    if (!dictionary_line::is_kana_char(z[0], z[1])) return false;
  }
  return true;
}
bool utf8_headword_all_kana(const uint8_t* line) {
  unsigned bytes;
  for (const uint8_t* z = line; *z > 0x7F; z += bytes) {
    if (!utf8_kana_char(z, 4, bytes)) return false;  // the image's zero room ends a cut one
  }
  return true;
}

}  // namespace

std::optional<ListingOptions> ask_listing_options(Console& con) {
  con.out("\nSpecify Alpha order (0) or Kana order (1)\n Mode: ");
  const int order = con.getkey();
  con.out("\n Are Tabs required? (y/n) ");
  const int tabs = con.getkey();
  con.out("\n");
  if (order != '0' && order != '1') return std::nullopt;
  return ListingOptions{order == '0', tabs == 'y' || tabs == 'Y'};
}

void open_listing(OutFile& out, const OutputName& name) {
  if (!out.open(name, Mode::Text)) fail_file(message::cannot_open_listing, name.name, "cannot open", errno);
}

void print_listing(const Dictionary& d, const ListingOptions& options, OutFile& out, Console& con) {
  const bool alpha = options.alpha;
  con.out(std::string(alpha ? "Generating Alpha order print file (" : "Generating Kana order print file (") +
          message::shown(options.file) + ").\n");
  con.flush();
  // A UTF-8 dictionary read as it is gives its lines as they are, in UTF-8
  // with LF line ends (the listing is opened so: open_listing).
  const bool utf8 = d.unconverted_utf8;
  const PrintLine pl{alpha, options.tabs, Marks(utf8)};
  auto kana_at = [utf8](const uint8_t* p) { return utf8 ? utf8_kana_start(p) : is_kana_lead(*p); };
  auto all_kana = [utf8](const uint8_t* line) { return utf8 ? utf8_headword_all_kana(line) : headword_all_kana(line); };
  auto scan = [&](uint32_t pos, TextShare& share, uint32_t) -> int {
    const uint8_t key = d.image[pos];
    if (alpha ? key > 0x7F : !kana_at(d.image + pos)) return kEndOfWalk;
    const uint8_t* word = d.image + pos;
    const uint8_t* line = d.image + d.line_start_of(pos);
    if (!alpha && kana_at(line) && !all_kana(line)) return kEntryRead;
    const size_t key_len = PrintLine::key_word_length(word);
    const size_t line_len =
        size_t(static_cast<const uint8_t*>(memchr(word, '\n', d.closing_newline() + 1 - pos)) - line);
    // Each byte of the line is written as at most a tab and a mark of the
    // listing's own: 3 bytes in EUC-JP, 4 in UTF-8.
    char* o = share.reserve(key_len + 20 + (utf8 ? 4 : 3) * line_len + 2);
    o = pl.write(o, word, key_len, line);
    if (!utf8) *o++ = '\r';  // nomik.prn is a text file
    *o++ = '\n';
    share.commit(o);
    return kEntryRead;
  };
  // A round's shares go out in one system call, without a copy.
  auto take = [&](const TextShare& share, bool last_of_round) {
    out.write_later(share.data(), share.bytes());
    if (last_of_round) out.write_now();
  };
  walk_in_rounds<TextShare>(d, find_run_start(d, alpha ? 'a' : 0xA4), scan, take);
  out.close();
}

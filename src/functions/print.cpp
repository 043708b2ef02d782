// Key p: the print listing nomik.prn, in English (alpha) or kana order.
#include <algorithm>
#include <cstring>
#include <string>

#include "src/dict/byte_scan.h"
#include "src/dict/compare.h"
#include "src/dict/dictionary_line.h"
#include "src/dict/index_file.h"
#include "src/dict/index_walk.h"
#include "src/functions/functions.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"

namespace {

// The print file's own characters, in EUC.
constexpr char kOpenLenticular[] = "\xA1\xDA";   // before a headword
constexpr char kCloseLenticular[] = "\xA1\xDB";  // at the line's first space after it
constexpr char kOpenParen[] = "\xA1\xCA";        // for the reading's "["
constexpr char kCloseParen[] = "\xA1\xCB";       // for the reading's "]"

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

inline char* put2(char* o, const char* two) {
  o[0] = two[0];
  o[1] = two[1];
  return o + 2;
}

struct PrintLine {
  bool alpha;
  bool tabs;

  // The indexed word, by key p's rule (dictionary_line.h).
  static size_t key_word_length(const uint8_t* p) { return dictionary_line::listed_word_length(p); }

  // Writes the key word and the dictionary line from its start to the byte
  // before its newline; o has room for key + 20 + 3 bytes per line byte.
  char* write(char* o, const uint8_t* word, size_t key, const uint8_t* p) const {
    memcpy(o, word, key);
    o += key;
    bool skip = false, brace = false, hit = false;
    if (word == p) {
      skip = true;  // the headword is the key word already written
    } else {
      if (tabs) *o++ = '\t';
      o = put2(o, kOpenLenticular);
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
          o = put2(o, kCloseLenticular);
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
          o = put2(o, kOpenParen);
          continue;
        }
      }
      if (alpha && cc == ']') {
        o = put2(o, kCloseParen);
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
          o = put2(o, ", ");
        }
        continue;
      }
      if (cc >= 0x20) *o++ = char(cc);  // control bytes are never written
    }
  }
};

// Kana order passes over lines whose headword begins with kana but holds
// any other two-byte character than kana and their marks.
bool headword_all_kana(const uint8_t* line) {
  for (const uint8_t* z = line; *z > 0x7F; z += 2) {
    if (!dictionary_line::is_kana_char(z[0], z[1])) return false;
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
  const PrintLine pl{alpha, options.tabs};
  auto scan = [&](uint32_t pos, TextShare& share, uint32_t) -> int {
    const uint8_t key = d.image[pos];
    if (alpha ? key > 0x7F : !is_kana_lead(key)) return kEndOfWalk;
    const uint8_t* word = d.image + pos;
    const uint8_t* line = d.image + d.line_start_of(pos);
    if (!alpha && is_kana_lead(*line) && !headword_all_kana(line)) return kEntryRead;
    const size_t key_len = PrintLine::key_word_length(word);
    const size_t line_len =
        size_t(static_cast<const uint8_t*>(memchr(word, '\n', d.closing_newline() + 1 - pos)) - line);
    char* o = share.reserve(key_len + 20 + 3 * line_len + 2);
    o = pl.write(o, word, key_len, line);
    *o++ = '\r';  // nomik.prn is a text file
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

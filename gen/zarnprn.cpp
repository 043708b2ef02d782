#include <algorithm>
#include <cstring>
#include <string>

#include "dict/dict.h"
#include "dict/lines.h"
#include "dict/scan.h"
#include "dict/walk.h"
#include "gen/gen.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

// The print file's own characters, in EUC.
constexpr char kOpenLenticular[] = "\xA1\xDA";   // before a headword
constexpr char kCloseLenticular[] = "\xA1\xDB";  // at the line's first space after it
constexpr char kOpenParen[] = "\xA1\xCA";        // for the reading's "["
constexpr char kCloseParen[] = "\xA1\xCB";       // for the reading's "]"

inline bool IsAsciiLetter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool IsKanaLead(uint8_t c) { return c == 0xA4 || c == 0xA5; }

// Copies (or, when skipping, passes over) the bytes from p on that the line
// rules treat like any other, and stops at the first that they look at:
// brackets, slash, control bytes and the newline, and the blank while it
// still ends the headword or a skipped reading. The copy goes in blocks of
// sixteen bytes: the image's spare bytes make reading past the line safe,
// and the output has room for sixteen bytes more.
inline void CopyPlain(const uint8_t*& p, char*& o, bool skip, bool blank_counts) {
  const size_t run = PlainRunWide(p, blank_counts ? 0x20 : 0x1F);
  if (!skip) {
    for (size_t i = 0; i < run; i += 16) memcpy(o + i, p + i, 16);
    o += run;
  }
  p += run;
}

inline char* Put2(char* o, const char* two) {
  o[0] = two[0];
  o[1] = two[1];
  return o + 2;
}

struct PrintLine {
  bool alpha;
  bool tabs;

  // The indexed word: letters and every byte of 0x80 or above, as they stand.
  static size_t KeyWordLength(const uint8_t* p) {
    const uint8_t* q = p;
    while (*q >= 0x80 || IsAsciiLetter(*q)) ++q;
    return size_t(q - p);
  }

  // Writes the key word and the dictionary line from its start to the byte
  // before its newline; o has room for key + 20 + 3 bytes per line byte.
  char* Write(char* o, const uint8_t* word, size_t key, const uint8_t* p) const {
    memcpy(o, word, key);
    o += key;
    bool skip = false, brace = false, hit = false;
    if (word == p) {
      skip = true;  // the headword is the key word already written
    } else {
      if (tabs) *o++ = '\t';
      o = Put2(o, kOpenLenticular);
      brace = true;
    }
    for (;; ++p) {
      CopyPlain(p, o, skip, skip || brace);
      const uint8_t cc = *p;
      if (cc == '\n') return o;
      if (cc == ' ') {
        skip = false;
        if (brace) {
          brace = false;
          o = Put2(o, kCloseLenticular);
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
          o = Put2(o, kOpenParen);
          continue;
        }
      }
      if (alpha && cc == ']') {
        o = Put2(o, kCloseParen);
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
          o = Put2(o, ", ");
        }
        continue;
      }
      if (cc >= 0x20) *o++ = char(cc);  // control bytes are never written
    }
  }
};

// Kana order passes over lines whose headword begins with kana but holds
// any other two-byte character.
bool HeadwordAllKana(const uint8_t* line) {
  for (const uint8_t* z = line; *z > 0x7F; z += 2) {
    if (!IsKanaLead(*z)) return false;
  }
  return true;
}

}  // namespace

void zarnprn(State& st) {
  if (!st.fo.open("nomik.prn", Mode::Text)) Fail("Cannot open nomik.prn! \n");
  st.con.out("\nSpecify Alpha order (0) or Kana order (1)\n Mode: ");
  int resp = st.con.getkey();
  st.con.out("\n Are Tabs required? (y/n) ");
  int tabans = st.con.getkey();
  st.con.out("\n");
  if (resp != '0' && resp != '1') throw ProcessExit{0, ""};
  const bool alpha = resp == '0';
  st.con.out(alpha ? "Generating Alpha order print file (nomik.prn).\n"
                   : "Generating Kana order print file (nomik.prn).\n");
  FindRunStart(st, alpha ? 'a' : 0xA4);

  const PrintLine pl{alpha, tabans == 'y' || tabans == 'Y'};
  auto scan = [&](uint32_t pos, TextShare& out) {
    const uint8_t key = st.db[pos];
    if (alpha ? key > 0x7F : !IsKanaLead(key)) return false;
    const uint8_t* word = st.db + pos;
    const uint8_t* line = static_cast<const uint8_t*>(memrchr(st.db, '\n', pos)) + 1;
    if (!alpha && IsKanaLead(*line) && !HeadwordAllKana(line)) return true;
    const size_t key_len = PrintLine::KeyWordLength(word);
    const size_t line_len = size_t(static_cast<const uint8_t*>(memchr(word, '\n', st.diclen + 1 - pos)) - line);
    char* o = out.reserve(key_len + 20 + 3 * line_len + 2);
    o = pl.Write(o, word, key_len, line);
    *o++ = '\r';  // nomik.prn is a text file
    *o++ = '\n';
    out.commit(o);
    return true;
  };
  WalkInRounds<TextShare>(st, st.it, scan, [&](const TextShare& out) { st.fo.write_plain(out.data(), out.bytes()); });
  st.fo.close();
}

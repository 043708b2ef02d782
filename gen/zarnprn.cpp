#include <cstring>
#include <string>

#include "dict/dict.h"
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

struct PrintLine {
  bool alpha;
  bool tabs;
  std::string out;

  // The indexed word: letters and every byte of 0x80 or above, as they stand.
  void KeyWord(const uint8_t* p) {
    const uint8_t* q = p;
    while (*q >= 0x80 || IsAsciiLetter(*q)) ++q;
    out.append(reinterpret_cast<const char*>(p), size_t(q - p));
  }

  // The dictionary line from its start to the byte before its newline.
  void Body(const uint8_t* p, bool at_headword) {
    bool skip = false, brace = false, hit = false;
    if (at_headword) {
      skip = true;  // the headword is the key word already written
    } else {
      if (tabs) out += '\t';
      out += kOpenLenticular;
      brace = true;
    }
    for (; *p != '\n'; ++p) {
      const uint8_t cc = *p;
      if (cc >= 0x80) {
        if (!skip) out += char(cc);
        continue;
      }
      if (cc == ' ') {
        skip = false;
        if (brace) {
          brace = false;
          out += kCloseLenticular;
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
          if (tabs) out += '\t';
          out += kOpenParen;
          continue;
        }
      }
      if (alpha && cc == ']') {
        out += kCloseParen;
        continue;
      }
      if (skip) continue;
      if (cc == '/') {
        // The first slash opens the glosses; later ones join them, except
        // the closing slash right before the line end.
        if (!hit) {
          hit = true;
          if (tabs) out += '\t';
        } else if (p[1] >= 0x20) {
          out += ", ";
        }
        continue;
      }
      if (cc >= 0x20) out += char(cc);  // control bytes are never written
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

  PrintLine pl{alpha, tabans == 'y' || tabans == 'Y', {}};
  for (; st.it <= st.indptr && st.it != 0; ++st.it) {
    const uint32_t pos = st.jindex[st.it];
    const uint8_t key = st.db[pos];
    if (alpha ? key > 0x7F : !IsKanaLead(key)) break;
    const uint8_t* word = st.db + pos;
    const uint8_t* line = static_cast<const uint8_t*>(memrchr(st.db, '\n', pos)) + 1;
    if (!alpha && IsKanaLead(*line) && !HeadwordAllKana(line)) continue;
    pl.out.clear();
    pl.KeyWord(word);
    pl.Body(line, line == word);
    st.fo.write_plain(pl.out.data(), pl.out.size());
    st.fo.newline();
  }
  st.fo.close();
}

#include <string_view>

#include "dict/lines.h"
#include "dict/walk.h"
#include "gen/gen.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

// A kana word standing at a line start or right after "[".
bool Qualifies(const State& st, uint32_t pos) {
  uint8_t before = st.db[pos - 1], first = st.db[pos];
  return (before == '\n' || before == '[') && (first == 0xA4 || first == 0xA5);
}

// The word at pos: up to the first blank or "]" (a headword ends at its
// blank, a reading at its bracket), and never past its line.
std::string_view WordAt(const State& st, uint32_t pos) {
  std::string_view rest = LineFrom(st, pos);
  return rest.substr(0, rest.find_first_of(" ]"));
}

}  // namespace

namespace {

// A qualifying entry as the walk keeps it: its line, its word and the
// word's hash.
struct KanaWord {
  LineRef line;
  uint32_t pos;
  uint32_t word_len;
  uint64_t word_hash;
};

KanaWord KanaWordAt(const State& st, uint32_t pos) {
  const LineRef line = LineRefFrom(st, LineStartOf(st, pos));
  const std::string_view word = WordAt(st, pos);
  WordHash h;
  h.add(word);
  return {line, pos, uint32_t(word.size()), h.h};
}

std::string_view Word(const State& st, const KanaWord& w) {
  return std::string_view(reinterpret_cast<const char*>(st.db) + w.pos, w.word_len);
}

// Words are compared whole only where their sizes and hashes agree.
bool SameWord(const State& st, const KanaWord& a, const KanaWord& b) {
  return a.word_len == b.word_len && a.word_hash == b.word_hash && Word(st, a) == Word(st, b);
}

// The list pairs the first entry of a run of equal words with each later
// one, so each entry is compared only with the one before it. A share of
// the walk knows every run that begins inside it; the entries up to its
// first change of word may continue a run of earlier shares, and are kept
// for the calling thread to pair. The pairs after them are written in the
// share already.
struct DuhShare {
  std::vector<KanaWord> lead;  // the entries up to the first change of word
  bool changed = false;        // a word differed from the one before it
  KanaWord run_first{};        // after that, the first entry of the current run
  KanaWord prev{};             // the share's last entry
  TextShare text;              // the pairs after the first change

  void clear() {
    lead.clear();
    changed = false;
    text.clear();
  }
  size_t bytes() const { return text.bytes() + lead.size() * sizeof(KanaWord); }
};

// The first entry of a run and a later one, to the file or to a share.
template <class Out>
void WritePair(const State& st, Out& out, const KanaWord& first, const KanaWord& w) {
  WriteLineWithPosition(out, Text(st, first.line), first.pos);
  WriteLineWithPosition(out, Text(st, w.line), w.pos);
}

}  // namespace

void nomikdupe2(State& st) {
  const bool opened = st.fo.open("nomik.duh", Mode::Text);
  st.con.out("\n Duplicate kana entry generation on file: nomik.duh (may take a while ....)\n");
  if (!opened) Fail("Cannot open nomik.duh! \n");
  auto scan = [&](uint32_t pos, DuhShare& share) {
    if (!Qualifies(st, pos)) return true;
    const KanaWord w = KanaWordAt(st, pos);
    if (!share.changed) {
      if (share.lead.empty() || SameWord(st, w, share.prev)) {
        share.lead.push_back(w);
      } else {
        share.changed = true;
        share.run_first = w;
      }
    } else if (SameWord(st, w, share.prev)) {
      WritePair(st, share.text, share.run_first, w);
    } else {
      share.run_first = w;
    }
    share.prev = w;
    return true;
  };
  bool have_last = false;
  KanaWord last{};  // the first entry of the current run
  auto take = [&](const DuhShare& share) {
    for (const KanaWord& w : share.lead) {
      if (have_last && SameWord(st, w, last)) {
        WritePair(st, st.fo, last, w);
        continue;
      }
      have_last = true;
      last = w;
    }
    if (share.changed) {
      st.fo.write_plain(share.text.data(), share.text.bytes());
      last = share.run_first;
    }
  };
  WalkInRounds<DuhShare>(st, 1, scan, take);
  st.fo.close();
}

#include <string_view>

#include "gen/gen.h"
#include "dict/lines.h"
#include "dict/walk.h"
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

}  // namespace

void nomikdupe2(State& st) {
  const bool opened = st.fo.open("nomik.duh", Mode::Text);
  st.con.out("\n Duplicate kana entry generation on file: nomik.duh (may take a while ....)\n");
  if (!opened) Fail("Cannot open nomik.duh! \n");
  bool have_last = false;
  KanaWord last{};
  // Words are compared whole only where their sizes and hashes agree.
  auto same_word = [&](const KanaWord& a, const KanaWord& b) {
    return a.word_len == b.word_len && a.word_hash == b.word_hash && Word(st, a) == Word(st, b);
  };
  auto take = [&](const std::vector<KanaWord>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
      if (i + 8 < words.size()) __builtin_prefetch(st.db + words[i + 8].line.pos);
      const KanaWord& w = words[i];
      if (have_last && same_word(w, last)) {
        // The first entry of a run is kept and paired with each later one.
        WriteLineWithPosition(st.fo, Text(st, last.line), last.pos);
        WriteLineWithPosition(st.fo, Text(st, w.line), w.pos);
        continue;
      }
      have_last = true;
      last = w;
    }
  };
  WalkKeeping<KanaWord>(
      st, [&](uint32_t pos) { return Qualifies(st, pos); }, [&](uint32_t pos) { return KanaWordAt(st, pos); }, take);
  st.fo.close();
}

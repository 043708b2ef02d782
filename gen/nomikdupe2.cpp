#include <string_view>

#include "gen/gen.h"
#include "dict/lines.h"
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

void nomikdupe2(State& st) {
  const bool opened = st.fo.open("nomik.duh", Mode::Text);
  st.con.out("\n Duplicate kana entry generation on file: nomik.duh (may take a while ....)\n");
  if (!opened) Fail("Cannot open nomik.duh! \n");
  bool have_last = false;
  std::string_view last, last2;
  uint32_t lastn = 0;
  for (st.it = 1; st.it <= st.indptr && st.it != 0; ++st.it) {
    PrefetchAhead(st, st.it);
    const uint32_t linen = st.jindex[st.it];
    if (!Qualifies(st, linen)) continue;
    std::string_view line = LineFrom(st, LineStartOf(st, linen));
    std::string_view word = WordAt(st, linen);
    if (have_last && word == last) {
      // The first entry of a run is kept and paired with each later one.
      WriteLineWithPosition(st.fo, last2, lastn);
      WriteLineWithPosition(st.fo, line, linen);
      continue;
    }
    have_last = true;
    last = word;
    last2 = line;
    lastn = linen;
  }
  st.fo.close();
}

#include <string_view>

#include "gen/gen.h"
#include "dict/lines.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

// The key of a line: its text up to the first "]" after any leading "]",
// or, for a line without one, the whole line followed by an at sign.
struct Key {
  std::string_view text;
  bool at_sign;
  size_t size() const { return text.size() + (at_sign ? 1 : 0); }
  char operator[](size_t i) const { return i < text.size() ? text[i] : '@'; }
};

Key KeyOf(std::string_view line) {
  size_t from = line.find_first_not_of(']');
  if (from == line.npos) return {std::string_view(), true};
  size_t to = line.find(']', from);
  if (to == line.npos) return {line.substr(from), true};
  return {line.substr(from, to - from), false};
}

bool operator==(const Key& a, const Key& b) {
  if (a.size() != b.size()) return false;
  size_t common = std::min(a.text.size(), b.text.size());
  if (a.text.substr(0, common) != b.text.substr(0, common)) return false;
  for (size_t i = common; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

void nomikdupe(State& st) {
  const bool opened = st.fo.open("nomik.dup", Mode::Text);
  st.con.out("\n Duplicate entry generation on file: nomik.dup (may take a while ....)\n");
  if (!opened) Fail("Cannot open nomik.dup! \n");
  bool have_last = false;  // the first headword entry has no previous line
  std::string_view last;
  Key last_key{};
  uint32_t lastn = 0;
  for (st.it = 1; st.it <= st.indptr && st.it != 0; ++st.it) {
    PrefetchAhead(st, st.it);
    const uint32_t linen = st.jindex[st.it];
    if (!AtLineStart(st, linen)) continue;
    std::string_view line = LineFrom(st, linen);
    Key key = KeyOf(line);
    if (have_last && key == last_key) {
      WriteLineWithPosition(st.fo, last, lastn);
      WriteLineWithPosition(st.fo, line, linen);
    }
    have_last = true;
    last = line;
    last_key = key;
    lastn = linen;
  }
  st.fo.close();
}

#include <string_view>

#include "dict/lines.h"
#include "dict/walk.h"
#include "gen/gen.h"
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

namespace {

// A headword line as the walk keeps it, with the hash of its key.
struct Headword {
  LineRef line;
  uint64_t key_hash;
  uint32_t key_size;
};

Headword HeadwordAt(const State& st, uint32_t pos) {
  const LineRef line = LineRefFrom(st, pos);
  const Key key = KeyOf(Text(st, line));
  WordHash h;
  h.add(key.text);
  if (key.at_sign) h.add('@');
  return {line, h.h, uint32_t(key.size())};
}

}  // namespace

void nomikdupe(State& st) {
  const bool opened = st.fo.open("nomik.dup", Mode::Text);
  st.con.out("\n Duplicate entry generation on file: nomik.dup (may take a while ....)\n");
  if (!opened) Fail("Cannot open nomik.dup! \n");
  bool have_last = false;  // the first headword entry has no previous line
  Headword last{};
  // Keys are compared whole only where their sizes and hashes agree.
  auto same_key = [&](const Headword& a, const Headword& b) {
    return a.key_size == b.key_size && a.key_hash == b.key_hash &&
           KeyOf(Text(st, a.line)) == KeyOf(Text(st, b.line));
  };
  auto take = [&](const std::vector<Headword>& headwords) {
    for (const Headword& hw : headwords) {
      if (have_last && same_key(hw, last)) {
        WriteLineWithPosition(st.fo, Text(st, last.line), last.line.pos);
        WriteLineWithPosition(st.fo, Text(st, hw.line), hw.line.pos);
      }
      have_last = true;
      last = hw;
    }
  };
  WalkKeeping<Headword>(
      st, [&](uint32_t pos) { return AtLineStart(st, pos); }, [&](uint32_t pos) { return HeadwordAt(st, pos); }, take);
  st.fo.close();
}

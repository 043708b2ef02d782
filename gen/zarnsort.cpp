#include <string>

#include "gen/gen.h"
#include "dict/lines.h"
#include "dict/walk.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

constexpr char kPrompt[] = "Specify the maximum number of lines per file: ";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A whole number from 1 to 2147483647, blanks around it allowed; 0 for
// anything else.
long ParseLineCount(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  if (s.empty()) return 0;
  long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > 2147483647L) return 0;
  }
  return value;
}

long AskLinesPerFile(State& st) {
  std::string answer;
  for (;;) {
    st.con.out(kPrompt);
    for (;;) {
      if (!st.con.getline(answer)) {
        st.con.out("\n");
        Fail("No number of lines given! \n");
      }
      if (answer.find_first_not_of(" \t\r") != answer.npos) break;  // blank lines are skipped
    }
    if (long n = ParseLineCount(answer)) return n;
    st.con.out("Please give a whole number of at least 1.\n");
  }
}

void StartFile(State& st, unsigned long long number) {
  std::string name = "nomik" + std::to_string(number) + ".srt";
  if (!st.fo.open(name, Mode::Binary)) Fail("Cannot open " + name + "! \n");
  st.con.out("Writing file: " + name + " \n");
}

}  // namespace

void zarnsort(State& st) {
  st.con.out("\n Sorted nomik generation.\n");
  st.con.out("\nOne or more files will be written called nomikn.srt where n = {1,2,...}\n");
  const unsigned long long res = (unsigned long long)AskLinesPerFile(st);
  st.con.out("\n");
  unsigned long long ksp = 0;
  StartFile(st, 1);
  auto scan = [&](uint32_t k, ItemShare<LineRef>& share) {
    PrefetchAhead(st, k);
    const uint32_t schix = st.jindex[k];
    if (AtLineStart(st, schix)) share.items.push_back(LineRefFrom(st, schix));
    return true;
  };
  auto take = [&](const ItemShare<LineRef>& share) {
    const std::vector<LineRef>& lines = share.items;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i + 8 < lines.size()) __builtin_prefetch(st.db + lines[i + 8].pos);
      // Line k goes to file k / res + 1, so the first file holds res - 1 lines.
      if (++ksp % res == 0) {
        st.fo.close();
        StartFile(st, ksp / res + 1);
      }
      std::string_view line = Text(st, lines[i]);
      st.fo.write_plain(line.data(), line.size());
      st.fo.newline();
    }
  };
  WalkInRounds<ItemShare<LineRef>>(st, 1, scan, take);
  st.fo.close();
}

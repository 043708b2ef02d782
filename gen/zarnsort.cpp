#include <cstring>
#include <string>

#include "dict/lines.h"
#include "dict/walk.h"
#include "gen/gen.h"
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
  // The workers copy the headword lines, each with its line feed, into
  // their shares; the files are then cut at line counts.
  auto scan = [&](uint32_t schix, LineShare& share) {
    if (!AtLineStart(st, schix)) return true;
    const std::string_view line = LineFrom(st, schix);
    char* o = share.reserve(line.size() + 1);
    memcpy(o, line.data(), line.size());
    o[line.size()] = '\n';
    share.commit(o + line.size() + 1);
    share.ends.push_back(share.bytes());
    return true;
  };
  auto take = [&](const LineShare& share) {
    size_t from = 0;  // the bytes not yet written
    for (size_t i = 0; i < share.ends.size(); ++i) {
      // Line k goes to file k / res + 1, so the first file holds res - 1 lines.
      if (++ksp % res == 0) {
        const size_t line_start = i == 0 ? 0 : share.ends[i - 1];
        st.fo.write_plain(share.data() + from, line_start - from);
        from = line_start;
        st.fo.close();
        StartFile(st, ksp / res + 1);
      }
    }
    st.fo.write_plain(share.data() + from, share.bytes() - from);
  };
  WalkInRounds<LineShare>(st, 1, scan, take);
  st.fo.close();
}

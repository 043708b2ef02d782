#include <new>
#include <vector>

#include "dict/dict.h"
#include "dict/jischars.h"
#include "gen/gen.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

constexpr int kSlots = 7000;

void Report(OutFile& fo, uint8_t c1, uint8_t c2, std::string_view line) {
  const char head[] = {' ', 'M', 'i', 's', 's', 'i', 'n', 'g', ' ', 'k', 'a', 'n', 'j', 'i', ':', ' ',
                       char(c1), char(c2), ':', ' '};
  fo.write_plain(head, sizeof head);
  fo.write(line);
  if (line.empty() || line.back() != '\n') fo.newline();  // a report always ends its line
}

// The line (with its newline, when it has one) that holds offset at.
std::string_view LineAround(std::string_view lines, size_t at) {
  size_t from = lines.rfind('\n', at);
  from = from == lines.npos ? 0 : from + 1;
  size_t to = lines.find('\n', at);
  to = to == lines.npos ? lines.size() : to + 1;
  return lines.substr(from, to - from);
}

}  // namespace

void kanjgen(State& st) {
  std::vector<uint8_t> ECodes;  // 1 where the character occurs in wnndict
  try {
    ECodes.assign(kSlots, 0);
  } catch (const std::bad_alloc&) {
    st.con.out("Out of memory\n");
    throw ProcessExit{1, ""};
  }
  if (!st.fp.open("wnndict", Mode::Text)) Fail("Cannot open WNNDICT! \n");
  st.con.out("Scanning wnndict\n");
  // Pairs never span a line end, so whole runs of lines are scanned at once.
  std::string_view lines;
  auto mark = [&](uint8_t c1, uint8_t c2, const uint8_t*) {
    int ik = jis2index(c1, c2);
    if (ik < kSlots) ECodes[size_t(ik)] = 1;
  };
  while (st.fp.getlines(lines)) ForEachPair(lines, mark);
  st.fp.close();
  // Which cells of the JIS table to report: numbered and not marked.
  std::vector<uint8_t> missing(kCells, 0);
  for (int cell = 0; cell < kCells; ++cell) {
    int ik = jis2index(CellLead(cell), CellTrail(cell));
    missing[size_t(cell)] = ik < kSlots && !ECodes[size_t(ik)];
  }

  st.con.out("Scanning nomik\n");
  if (!st.fp.open("nomik", Mode::Text)) Fail("Cannot open NOMIK! \n");
  if (!st.fo.open("nomik.knj", Mode::Text)) Fail("Cannot open NOMIK.KNJ! \n");
  while (st.fp.getlines(lines)) {
    std::string_view line;  // the line of the last report
    ForEachPair(lines, [&](uint8_t c1, uint8_t c2, const uint8_t* at) {
      int cell = JisCell(c1, c2);
      if (cell < 0 || !missing[size_t(cell)]) return;
      const char* here = reinterpret_cast<const char*>(at);
      if (here >= line.data() + line.size()) line = LineAround(lines, size_t(here - lines.data()));
      Report(st.fo, c1, c2, line);
    });
  }
  st.fp.close();
  st.fo.close();
}

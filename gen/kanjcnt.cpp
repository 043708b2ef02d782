#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

#include "dict/dict.h"
#include "dict/jischars.h"
#include "gen/gen.h"
#include "shell/exit.h"
#include "shell/parallel.h"
#include "shell/state.h"

namespace {

constexpr int kSlots = 7000;
constexpr int kFirstKanji = 524;  // numbers below are symbols, letters and kana
constexpr size_t kBlock = size_t(4) << 20;  // lines read at once, counted by the cores

}  // namespace

void kanjcnt(State& st) {
  std::vector<uint64_t> ECodes;  // occurrences of each character number
  std::vector<uint16_t> EChars;  // the character's two bytes
  try {
    ECodes.assign(kSlots, 0);
    EChars.assign(kSlots, 0);
  } catch (const std::bad_alloc&) {
    st.con.out("Out of memory\n");
    throw ProcessExit{1, ""};
  }
  st.con.out("Scanning nomik\n");
  if (!st.fp.open("nomik", Mode::Text, kBlock)) Fail("Cannot open NOMIK! \n");
  if (!st.fo.open("nomik.kjc", Mode::Text)) Fail("Cannot open NOMIK.KJC! \n");

  // Pairs never span a line end, so whole runs of lines are scanned at
  // once, in parts on the cores, counting by cell of the JIS table; the
  // cells are numbered after.
  const unsigned workers = Workers();
  Crew crew(workers);
  std::vector<std::vector<uint64_t>> counted(workers);  // each worker's counts, made when first used
  std::string_view lines;
  while (st.fp.getlines(lines)) {
    const std::vector<std::string_view> parts = SplitAtLines(lines, workers);
    crew.run(unsigned(parts.size()), [&](unsigned t) {
      std::vector<uint64_t>& cells = counted[t];
      if (cells.empty()) cells.assign(kCells, 0);
      ForEachPair(parts[t], [&](uint8_t c1, uint8_t c2, const uint8_t*) {
        int cell = JisCell(c1, c2);
        if (cell >= 0) ++cells[size_t(cell)];
      });
    });
  }
  for (int cell = 0; cell < kCells; ++cell) {
    uint64_t count = 0;
    for (const auto& c : counted) count += c.empty() ? 0 : c[size_t(cell)];
    if (count == 0) continue;
    const uint8_t c1 = CellLead(cell), c2 = CellTrail(cell);
    int ik = jis2index(c1, c2);
    if (ik >= kSlots) continue;
    ECodes[size_t(ik)] += count;
    EChars[size_t(ik)] = uint16_t(c1 << 8 | c2);
  }

  uint64_t nrkana = 0, kanatot = 0, nrkanj = 0, kanjtot = 0;
  char buf[96];
  for (int ik = 0; ik < kSlots; ++ik) {
    const uint64_t count = ECodes[size_t(ik)];
    if (count == 0) continue;
    int n = snprintf(buf, sizeof buf, " %04" PRIu64 " Character : %c%c\n", count, char(EChars[size_t(ik)] >> 8),
                     char(EChars[size_t(ik)] & 0xFF));
    st.fo.write(buf, size_t(n));
    if (ik < kFirstKanji) {
      ++nrkana;
      kanatot += count;
    } else {
      ++nrkanj;
      kanjtot += count;
    }
  }
  int n = snprintf(buf, sizeof buf, "   %" PRIu64 " Occurrences of %" PRIu64 " kana \n", kanatot, nrkana);
  st.fo.write(buf, size_t(n));
  n = snprintf(buf, sizeof buf, "   %" PRIu64 " Occurrences of %" PRIu64 " kanji \n", kanjtot, nrkanj);
  st.fo.write(buf, size_t(n));
  st.fp.close();
  st.fo.close();
}

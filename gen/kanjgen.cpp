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
  std::string_view line;
  auto mark = [&](uint8_t c1, uint8_t c2) {
    int ik = jis2index(c1, c2);
    if (ik < kSlots) ECodes[size_t(ik)] = 1;
  };
  while (st.fp.getline(line)) ForEachPair(line, mark);
  st.fp.close();

  st.con.out("Scanning nomik\n");
  if (!st.fp.open("nomik", Mode::Text)) Fail("Cannot open NOMIK! \n");
  if (!st.fo.open("nomik.knj", Mode::Text)) Fail("Cannot open NOMIK.KNJ! \n");
  while (st.fp.getline(line)) {
    ForEachPair(line, [&](uint8_t c1, uint8_t c2) {
      int ik = jis2index(c1, c2);
      if (ik < kSlots && !ECodes[size_t(ik)]) Report(st.fo, c1, c2, line);
    });
  }
  st.fp.close();
  st.fo.close();
}

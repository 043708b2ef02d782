#include <string>

#include "dict/dict.h"
#include "gen/gen.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

// True when the headword is one of the compared word forms of the record;
// the last token (a complete record's line end) is not compared.
bool HeadwordAmongForms(const State& st) {
  for (int32_t is = 0; is < st.wnnkanjk; ++is) {
    if (st.nomikkanj == st.wnnkanj[size_t(is)]) return true;
  }
  return false;
}

}  // namespace

void Putdic(State& st) {
  if (st.tracing()) st.con.out(" putdic called\n");
  if (st.nomikkana == st.nomikkanj) return;  // a kana headword is its own reading
  st.mydout.assign(st.nomikkana);
  st.mydout += " /";
  st.mydout += st.nomikkanj;
  st.mydout += "/\n";
  st.fo.write(st.mydout);
}

void mydicgen(State& st) {
  st.con.out("\n Creating: mydict.add \n");
  if (!st.fp.open("wnndict", Mode::Text)) Fail("Cannot open WNNDICT! \n");
  if (!st.fo.open("mydict.add", Mode::Text)) Fail("Cannot open mydict.add for output! \n");
  st.Debux = 0;
  FindRunStart(st, 0xA4);

  // The merge ends inside Getnomik at the end of the kana run.
  Getnomik(st);
  Getwnn(st);
  for (;;) {
    int res = Kstrcmp(st);
    if (st.tracing()) st.con.out("Comparison with result = " + std::to_string(res) + "\n");
    if (res == 0) {
      if (!HeadwordAmongForms(st)) Putdic(st);
      Getnomik(st);
    } else if (res < 0) {
      Getwnn(st);
    } else {
      Putdic(st);
      Getnomik(st);
    }
  }
}

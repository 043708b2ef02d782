#include "dict/dict.h"
#include "shell/state.h"

namespace {

inline unsigned ByteAt(const std::string& s, int i) { return i < int(s.size()) ? (unsigned char)s[size_t(i)] : 0u; }

inline unsigned FoldKana(unsigned c) { return c == 0xA5 ? 0xA4 : c; }

inline unsigned FoldCase(unsigned c) { return (c >= 0x41 && c <= 0x5A) ? (c | 0x20) : c; }

}  // namespace

int Kstrcmp(State& st) {
  if (st.tracing()) {
    st.con.out("Comparing ");
    st.con.out(AsC(st.wnnkana));
    st.con.out(" and ");
    st.con.out(AsC(st.nomikkana));
    st.con.out(" \n");
  }
  for (int i = 0; i < 20; ++i) {
    unsigned c1 = ByteAt(st.wnnkana, i);
    unsigned c2 = ByteAt(st.nomikkana, i);
    if (c1 == 0 || c2 == 0) return int(c1) - int(c2);
    c1 = FoldKana(c1);
    c2 = FoldKana(c2);
    if (c1 != c2) return int(c1) - int(c2);
  }
  return 0;
}

int Kstrcmp2(State& st) {
  const uint8_t* text = st.db + st.jindex[st.it];
  for (int i = 0; i < 20; ++i) {
    unsigned c1 = (unsigned char)st.sch[i];
    unsigned c2 = text[i];
    if (c1 == 0 || c2 == 0) return 0;
    c1 = FoldCase(FoldKana(c1));
    c2 = FoldCase(FoldKana(c2));
    if (c1 != c2) return int(c1) - int(c2);
  }
  return 0;
}

void FindRunStart(State& st, uint8_t key) {
  st.sch[0] = char(key);
  st.sch[1] = 0;
  uint32_t lo = 1, hi = st.indptr;
  int16_t res = 1;
  while (lo <= hi) {
    st.it = lo + (hi - lo) / 2;
    res = int16_t(Kstrcmp2(st));
    if (res == 0) break;
    if (res < 0) {
      hi = st.it - 1;
    } else {
      lo = st.it + 1;
    }
  }
  if (res != 0) {
    st.it = 1;
    return;
  }
  // Back up from the hit to the first entry of the run, never below 1. The
  // run is unbroken in the sorted index, so the step back doubles until it
  // leaves the run, and a binary search finds the run's first entry in
  // between: a few dozen comparisons where a step at a time would touch
  // every entry of the run.
  uint32_t in = st.it;  // an entry of the run
  uint32_t out = 0;     // an entry before it that is not, 0 for none
  for (uint32_t step = 1; in > step; step = step < 0x40000000u ? step * 2 : step) {
    st.it = in - step;
    if (Kstrcmp2(st) != 0) {
      out = st.it;
      break;
    }
    in = st.it;
  }
  while (in - out > 1) {
    st.it = out + (in - out) / 2;
    if (Kstrcmp2(st) == 0) {
      in = st.it;
    } else {
      out = st.it;
    }
  }
  st.it = in;
}

#include <string>

#include "dict/dict.h"
#include "dict/lines.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

// "it = %ld jindex[it] is %ld db is %c" of the trace lines.
void TraceCursor(State& st, const char* head, const char* is) {
  uint32_t p = st.jindex[st.it];
  std::string line = head;
  line += " it = " + std::to_string(st.it) + " jindex[it] " + is + " " + std::to_string(p) + " db " + is + " ";
  line += char(st.db[p]);
  line += '\n';
  st.con.out(line);
}

// Length of the bytes from p up to the first of the stop bytes or a newline.
size_t FieldLength(const uint8_t* p, bool stop_at_slash) {
  const uint8_t* q = p;
  for (;; ++q) {
    uint8_t c = *q;
    if (c == ' ' || c == ']' || c == '\n' || (stop_at_slash && c == '/')) return size_t(q - p);
  }
}

}  // namespace

void Getnomik(State& st) {
  uint32_t p;
  for (;;) {
    PrefetchAhead(st, st.it);
    if (st.tracing()) TraceCursor(st, " Getnomik called ", "is");
    p = st.jindex[st.it];
    uint8_t key = st.db[p];
    if (key != 0xA4 && key != 0xA5) {
      st.fo.close();
      throw ProcessExit{0, ""};
    }
    if (key == 0xA4) break;
    ++st.it;  // a katakana-keyed entry is never delivered
  }
  // The reading runs to a blank, ']' or the line end; the image's framing
  // newlines keep both copies inside it.
  const uint8_t* word = st.db + p;
  st.nomikkana.assign(reinterpret_cast<const char*>(word), FieldLength(word, false));
  if (st.tracing()) {
    st.con.out(" Getnomik nomikkana = ");
    st.con.out(AsC(st.nomikkana));
    st.con.out("\n");
  }
  const uint8_t* start = word;
  while (start[-1] != '\n') --start;
  st.nomikkanj.assign(reinterpret_cast<const char*>(start), FieldLength(start, true));
  if (st.tracing()) {
    st.con.out(" Getnomik nomikkanj = ");
    st.con.out(AsC(st.nomikkanj));
    st.con.out("\n");
  }
  ++st.it;
  if (st.tracing()) TraceCursor(st, " Getnomik exit", "is");
}

void gotcha(State& st, int16_t gc) {
  uint32_t p = st.jindex[st.it];
  // The window P-10 .. P+10, begun no earlier than the image's first byte.
  uint32_t from = p < 10 ? 0 : p - 10;
  std::string window;
  for (uint32_t q = from; q <= p + 10 && st.db[q] != 0; ++q) window += char(st.db[q]);
  std::string line = "Corruption at " + std::to_string(gc) + ". it = " + std::to_string(st.it) +
                     " jindex[it] = " + std::to_string(p) + " db = ";
  line += char(st.db[p]);
  line += " str = " + window + "\n";
  st.con.out(line);
  st.Debux = 1;
}

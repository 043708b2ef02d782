#include <string_view>

#include "dict/dict.h"
#include "gen/gen.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

// The end-of-file reading: 0xFF sorts after every kana reading.
constexpr char kSentinel[] = "\xFF";

// Reports when the cursor has left the kana run.
void Checkpoint(State& st, int16_t gc) {
  uint8_t key = st.db[st.jindex[st.it]];
  if (key != 0xA4 && key != 0xA5) gotcha(st, gc);
}

void Trace(State& st, std::string_view head, std::string_view text) {
  if (!st.tracing()) return;
  st.con.out(head);
  st.con.out(AsC(text));
  st.con.out("\n");
}

// Marks the first lead byte above 0xA5 among all characters but the last.
void MarkIllegalKana(State& st) {
  std::string& k = st.wnnkana;
  for (size_t i = 0; i + 2 < k.size(); i += 2) {
    if ((unsigned char)k[i] > 0xA5) {
      k[i] = 0x01;
      Trace(st, "Illegal kana in wnndict! ", k);
      return;
    }
  }
}

}  // namespace

void Getwnn(State& st) {
  if (st.tracing()) st.con.out(" Getwnn called\n");
  Checkpoint(st, 1);
  std::string_view line;
  if (!st.fp.getline(line)) {
    st.wnnkana.assign(1, kSentinel[0]);
    st.wnnkanj[0] = kSentinel;
    return;
  }
  st.wnnrec.assign(line);
  Checkpoint(st, 2);

  // The reading: the first run of bytes that are neither blank nor slash.
  const std::string_view rec = st.wnnrec;
  size_t i = rec.find_first_not_of(" /");
  if (i == rec.npos) i = rec.size();
  size_t end = rec.find_first_of(" /", i);
  if (end == rec.npos) end = rec.size();
  st.wnnkanjk = 0;
  st.wnnkana.assign(rec.substr(i, end - i));
  Trace(st, " wnnkana is: ", st.wnnkana);
  MarkIllegalKana(st);
  Checkpoint(st, 3);
  Trace(st, " Getwnn wnnkana = ", st.wnnkana);

  // The tokens after the reading's delimiter, split at slashes.
  size_t pos = end < rec.size() ? end + 1 : end;
  for (;;) {
    pos = rec.find_first_not_of('/', pos);
    if (pos == rec.npos) break;
    size_t stop = rec.find('/', pos);
    if (stop == rec.npos) stop = rec.size();
    if (size_t(st.wnnkanjk) >= st.wnnkanj.size()) st.wnnkanj.resize(st.wnnkanj.size() * 2);
    st.wnnkanj[size_t(st.wnnkanjk)] = rec.substr(pos, stop - pos);
    Trace(st, " Getwnn wnnkanj = ", st.wnnkanj[size_t(st.wnnkanjk)]);
    ++st.wnnkanjk;
    pos = stop;
  }
  --st.wnnkanjk;
}

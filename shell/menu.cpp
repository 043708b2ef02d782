/*
 * Asks for one key, looks it up in a table and runs the matching generator, loading the dictionary
 * first for the entries that need it. Generators end early by throwing ProcessExit, which is
 * caught here and becomes the exit status after the files are closed and the console flushed.
 */
#include <new>

#include "dict/dict.h"
#include "gen/gen.h"
#include "shell/exit.h"
#include "shell/razerara.h"
#include "shell/state.h"

namespace {

constexpr char kBanner[] =
    "\n  RAZERARA:  Japanese Dictionary Utility Program.\n"
    "   by the RAZERARA developers, 2026\n"
    "Please indicate which utility function you require: \n\n"
    "   Generate RIVOD file:             (m) \n"
    "   Generate ZARN print file:        (p) \n"
    "   Generate sorted NOMIK file:      (s) \n"
    "   Generate duplicate entry file:   (d) \n"
    "   Generate duplicate kana  file:   (h) \n"
    "   Generate missing kanji file:     (k) \n"
    "   Generate character counts:       (c) \n"
    "   Function: ";

struct Function {
  char key;
  bool loads_dictionary;
  void (*run)(State&);
};

constexpr Function kFunctions[] = {
    {'m', true, mydicgen},   {'p', true, zarnprn},  {'s', true, zarnsort}, {'d', true, nomikdupe},
    {'h', true, nomikdupe2}, {'k', false, kanjgen}, {'c', false, kanjcnt},
};

const Function* Select(int resp) {
  // Setting bit 0x20 lowers a capital: 'M' (0x4D) becomes 'm' (0x6D).
  if (resp >= 'A' && resp <= 'Z') resp |= 0x20;
  for (const Function& f : kFunctions) {
    if (f.key == resp) return &f;
  }
  return nullptr;
}

void Dialogue(State& st) {
  st.con.out(kBanner);
  int resp = st.con.getkey();
  st.con.out("\n");
  const Function* f = Select(resp);
  // An unlisted key ends the run with status 0, before a dictionary is loaded.
  if (!f) return;
  if (f->loads_dictionary) DicLoad(st);
  f->run(st);
}

}  // namespace

int RunRazerara(State& st) {
  ProcessExit end{0, ""};
  try {
    Dialogue(st);
  } catch (const ProcessExit& e) {
    end = e;
  } catch (const std::bad_alloc&) {
    st.con.out("Out of memory\n");  // where c and k report it too
    end = {1, ""};
  }
  // What a generator left open is closed here, as the end of a process would.
  try {
    st.fo.close();
  } catch (const ProcessExit& e) {
    // An earlier failure keeps its own status and message; a close error counts only after a run
    // that succeeded.
    if (end.status == 0) end = e;
  }
  st.fp.close();
  st.con.flush();
  if (!end.message.empty()) st.con.err(end.message);
  // Tested after the flush, so that a write failing there still turns status 0 into 1.
  if (st.con.out_failed() && end.status == 0) {
    st.con.err("Cannot write standard output! \n");
    end.status = 1;
  }
  return end.status;
}

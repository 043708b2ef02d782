// razerara: derives side files from the dictionary nomik, its index
// nomik.zri and the Wnn dictionary wnndict, one menu function a run.
// Command-line arguments are ignored.
#include <csignal>

#include "shell/console.h"
#include "shell/razerara.h"
#include "shell/state.h"

int main() {
  signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error, reported as such
  Console con;
  State st(con);
  return RunRazerara(st);
}

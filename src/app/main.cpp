// razerara: derives side files from the dictionary nomik, its index
// nomik.zri and the Wnn dictionary wnndict, one menu function a run.
#include <csignal>

#include "src/app/menu.h"
#include "src/sys/console.h"

int main() {
  signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error, reported as such
  Console con;
  return run_menu(con);
}

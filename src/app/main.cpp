// razerara: derives side files from the dictionary nomik, its index
// nomik.zri and the Wnn dictionary wnndict: from the menu without
// arguments, from the command line with them.
#include <csignal>

#include "src/app/command_line.h"
#include "src/app/menu.h"
#include "src/sys/console.h"
#include "src/sys/replaced_files.h"
#include "src/sys/signals.h"

int main(int argc, char** argv) {
  on_fatal_signal(discard_replacements_on_signal);  // an interrupted run leaves the old files
  install_signal_handlers();
  Console con;
  return argc > 1 ? run_command_line(argc, argv, con) : run_menu(con);
}

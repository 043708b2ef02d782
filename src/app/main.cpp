// razerara: derives side files from the dictionary nomik, its index
// nomik.zri and the Wnn dictionary wnndict: from the menu without
// arguments, from the command line with them.
#include <csignal>

#include "src/app/command_line.h"
#include "src/app/menu.h"
#include "src/parallel/work_crew.h"
#include "src/sys/console.h"
#include "src/sys/memory.h"
#include "src/sys/replaced_files.h"
#include "src/sys/signals.h"
#include "src/sys/utf8_writer.h"

int main(int argc, char** argv) {
  on_fatal_signal(discard_replacements_on_signal);  // an interrupted run leaves the old files
  install_signal_handlers();
  // Outputs written in UTF-8 are converted on the cores, by a crew of
  // their own, as the run's crew scans on.
  spread_conversions([](unsigned n, const std::function<void(unsigned)>& job) { run_in_turn(n, job, helper_crew()); },
                     worker_count());
  Console con;
  if (argc == 1) return run_menu(con);
#ifndef RAZERARA_SERVER
  run_ends_process();  // a command line's run; the server's go on
#endif
  return run_command_line(argc, argv, con);
}

// Finishing a run of razerara: the shared end of run, then the failure
// printed as the menu or the command line prints it.
#include "src/app/run.h"

#include <string>

#include "src/sys/console.h"
#include "src/sys/end_of_run.h"
#include "src/sys/messages.h"
#include "src/sys/progress.h"

int run_to_end(Console& con, const std::function<void()>& work, Voice voice) {
  const Failure end = run_and_commit(work, [&] {
    con.flush();
    if (con.out_failed()) fail(message::cannot_write_stdout);
  });
  progress_done();
  if (voice == Voice::CommandLine) {
    con.flush();
    if (end.status != 0) con.err(failure_line(end, "razerara"));
    return end.status;
  }
  if (end.on_stdout) con.out(end.message);
  con.flush();
  if (!end.on_stdout && !end.message.empty()) con.err(end.message);
  return end.status;
}

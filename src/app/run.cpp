// Finishing a run: the shared end of run, then the failure printed as the
// menu or the command line prints it.
#include "src/app/run.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "src/sys/console.h"
#include "src/sys/end_of_run.h"
#include "src/sys/messages.h"
#include "src/sys/progress.h"
#include "src/sys/signals.h"

int run_to_end(Console& con, const std::function<void()>& work, const char* program) {
  const Failure end = run_and_commit(work, [&] {
    con.flush();
    if (con.out_failed()) fail(message::cannot_write_stdout);
    // What the companion tools print goes by stdio; a reader that has gone
    // ends the run quietly.
    if (fflush(stdout) != 0 || ferror(stdout)) {
      if (errno == EPIPE) closed_pipe();
      fail_file("", "standard output", "cannot write", errno);
    }
  });
  progress_done();
  if (program) {
    con.flush();
    if (end.status != 0) {
      con.err(failure_line(end, program));
      if (end.status == 2 && end.file.empty()) con.err("Try '" + std::string(program) + " --help' for more information.\n");
    }
    return end.status;
  }
  if (end.on_stdout) con.out(end.message);
  con.flush();
  if (!end.on_stdout && !end.message.empty()) con.err(end.message);
  return end.status;
}

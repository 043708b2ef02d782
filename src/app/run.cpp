// Finishing a run: commit or discard the outputs, print what failed.
#include "src/app/run.h"

#include <new>
#include <string>

#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/progress.h"
#include "src/sys/replaced_files.h"

namespace {

// A menu message as one command-line line: "razerara: TEXT".
std::string as_command_line(const Failure& f) {
  if (!f.file.empty()) return "razerara: " + f.file + ": " + f.reason + "\n";
  std::string text = f.message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  while (!text.empty() && text.front() == '\n') text.erase(0, 1);
  if (text.rfind("razerara: ", 0) == 0) return text + "\n";
  return "razerara: " + text + "\n";
}

}  // namespace

int run_to_end(Console& con, const std::function<void()>& work, Voice voice) {
  Failure end{0, "", false, "", ""};
  try {
    work();
    con.flush();
    if (con.out_failed()) fail(message::cannot_write_stdout);
    commit_replacements();  // the outputs replace the old files only now
  } catch (const Failure& f) {
    end = f;
  } catch (const std::bad_alloc&) {
    end = {1, message::out_of_memory, true, "", ""};
  }
  progress_done();
  if (end.status != 0) discard_replacements();
  if (voice == Voice::CommandLine) {
    con.flush();
    if (end.status != 0) con.err(as_command_line(end));
    return end.status;
  }
  if (end.on_stdout) con.out(end.message);
  con.flush();
  if (!end.on_stdout && !end.message.empty()) con.err(end.message);
  return end.status;
}

// Committing or discarding the outputs at the end of a run, and the line
// that names a failure.
#include "src/sys/end_of_run.h"

#include <new>

#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/replaced_files.h"

Failure run_and_commit(const std::function<void()>& work, const std::function<void()>& finish) {
  Failure end{0, "", false, "", ""};
  try {
    work();
    if (finish) finish();
    check_inputs_unchanged();  // outputs of inputs that changed meanwhile are not kept
    commit_replacements();     // the outputs replace the old files only now
  } catch (const Failure& f) {
    end = f;
  } catch (const std::bad_alloc&) {
    end = {1, message::out_of_memory, true, "", ""};
  }
  if (end.status != 0) discard_replacements();
  return end;
}

std::string failure_line(const Failure& f, const char* program) {
  const std::string head = std::string(program) + ": ";
  if (!f.file.empty()) return head + f.file + ": " + f.reason + "\n";
  std::string text = f.on_command_line.empty() ? f.message : f.on_command_line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  while (!text.empty() && text.front() == '\n') text.erase(0, 1);
  if (text.rfind(head, 0) == 0) return text + "\n";
  return head + text + "\n";
}

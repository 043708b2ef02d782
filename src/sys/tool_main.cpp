// The frame of the companion tools: the command table read, options every
// tool has, and errors.
#include "src/sys/tool_main.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/sys/end_of_run.h"
#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/files.h"
#include "src/sys/replaced_files.h"
#include "src/sys/signals.h"

#ifndef RAZERARA_VERSION
#define RAZERARA_VERSION "0"
#endif

namespace {

// "COMMAND --help": the tool's help, with status 0.
struct ToolHelp {};

// Flushes standard output; false when anything written to it was lost. A
// reader that has gone ends the run quietly.
bool stdout_ok() {
  // ferror() is asked as well: a write that failed earlier leaves its mark there, even when this
  // flush has nothing left to lose.
  const bool ok = fflush(stdout) == 0 && !ferror(stdout);
  if (!ok && errno == EPIPE) closed_pipe();
  return ok;
}

// The command's name is erased from args, so parse() gets options and files alone. A tool with one
// nameless row keeps args whole: its first argument is already an option or a file.
const ToolCommand& find_command(const Tool& tool, std::vector<std::string>& args) {
  if (tool.commands.size() == 1 && tool.commands[0].name[0] == '\0') return tool.commands[0];
  if (args.empty()) usage_error("no command given");
  for (const ToolCommand& c : tool.commands) {
    if (args[0] == c.name) {
      args.erase(args.begin());
      return c;
    }
  }
  usage_error("unknown command " + args[0]);
}

// Options (anywhere before "--") and files, checked against the row.
ToolArgs parse(const ToolCommand& c, const std::vector<std::string>& args) {
  ToolArgs parsed;
  bool files_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "-" alone is shorter than two characters and so counts as a file; write_file_whole() takes
    // that name for standard output.
    if (files_only || a.size() < 2 || a[0] != '-') {
      parsed.files.push_back(a);
      continue;
    }
    if (a == "--") {
      files_only = true;
      continue;
    }
    // Thrown at the first help option met: an unknown option before it is still an error, while
    // whatever follows it goes unchecked.
    if (a == "-h" || a == "--help") throw ToolHelp{};
    // "--name=value" as "--name value".
    const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    // For "--hinsi=NAME" eq is 7 and name is "--hinsi"; without "=" eq is npos and substr() takes
    // the whole argument.
    const std::string name = a.substr(0, eq);
    const ToolOption* known = nullptr;
    for (const ToolOption& o : c.options) {
      if (name == o.name) known = &o;
    }
    if (!known) usage_error("unknown option " + name);
    if (!known->takes_value) {
      if (eq != std::string::npos) usage_error(name + " takes no value");
      parsed.options.emplace_back(name, "");
      continue;
    }
    if (eq != std::string::npos) {
      parsed.options.emplace_back(name, a.substr(eq + 1));
      continue;
    }
    if (i + 1 == args.size()) usage_error(a + " needs a value");
    // The next argument is the value whatever it looks like, so "--" or "--help" in this place is
    // not read as an option.
    parsed.options.emplace_back(a, args[++i]);
  }
  if (parsed.files.size() > c.most_files && c.least_files == 0) usage_error("too many files");
  if (parsed.files.size() < c.least_files || parsed.files.size() > c.most_files) {
    usage_error(std::string(c.name) + c.files_usage);
  }
  return parsed;
}

}  // namespace

bool ToolArgs::has(const std::string& name) const {
  for (const auto& [n, v] : options) {
    if (n == name) return true;
  }
  return false;
}

std::string ToolArgs::value(const std::string& name, const std::string& otherwise) const {
  // An option given with an empty value still replaces `otherwise`; only one left out falls back
  // to it.
  std::string v = otherwise;
  for (const auto& [n, given] : options) {
    if (n == name) v = given;
  }
  return v;
}

// To be called before anything else that may change errno.
std::string last_reason() { return strerror(errno); }

int tool_main(const Tool& tool, int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
    fputs(tool.usage, stdout);
  } else if (!args.empty() && (args[0] == "-V" || args[0] == "--version")) {
    printf("%s %s\n", tool.name, RAZERARA_VERSION);
  } else {
    // Outputs replace their files only when the run succeeds; a failure or
    // a signal leaves the old files as they were.
    on_fatal_signal(discard_replacements_on_signal);
    install_signal_handlers();
    bool help = false;
    const Failure end = run_and_commit(
        [&] {
          const ToolCommand& command = find_command(tool, args);
          ToolArgs parsed;
          try {
            parsed = parse(command, args);
          } catch (const ToolHelp&) {
            // The text waits until run_and_commit() has returned, and is printed only if the run
            // ended with status 0.
            help = true;
            return;
          }
          // A nonzero status becomes a Failure without text, so that the outputs are given up; the
          // number itself is not passed on.
          if (command.run(parsed) != 0) fail("");
        },
        [&] {
          if (!stdout_ok()) fail_file("", "standard output", "cannot write", errno);
        });
    status = end.status;
    if (help && status == 0) fputs(tool.usage, stdout);
    if (status != 0) {
      // Buffered output goes out first, so that it stands before the error message where both
      // share a terminal.
      fflush(stdout);
      if (!end.message.empty() || !end.file.empty()) {
        fputs(failure_line(end, tool.name).c_str(), stderr);
      }
      // A usage error is one line and where to read more.
      if (status == 2 && end.file.empty()) fprintf(stderr, "Try '%s --help' for more information.\n", tool.name);
    }
  }
  // Help and version text are written outside the run's own check, so standard output is checked
  // once more. A failure already found keeps its status.
  if (!stdout_ok() && status == 0) {
    fprintf(stderr, "%s: cannot write standard output: %s\n", tool.name, last_reason().c_str());
    status = 1;
  }
  return status;
}

void write_file_whole(const std::string& name, const std::string& bytes) {
  OutFile out;
  // Binary mode stores the bytes as given; a text stream would turn each newline into carriage
  // return and line feed.
  if (!out.open(OutputName(name), Mode::Binary)) fail_file("", name, "cannot create", errno);
  out.write_plain(bytes.data(), bytes.size());
  out.close();
}

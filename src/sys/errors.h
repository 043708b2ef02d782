// The one way a run fails: a Failure carries the message and the exit
// status to the one place that prints it (the entry point of each program).
#pragma once
#include <cerrno>
#include <cstring>
#include <string>

struct Failure {
  int status = 1;
  std::string message;     // printed after standard output is flushed
  bool on_stdout = false;  // a few messages belong on standard output
  // For a file that could not be opened, read or written: its name and
  // what went wrong ("cannot open: No such file or directory"), for the
  // command line's "razerara: FILE: REASON".
  std::string file, reason;
  // Where the command line says more than the menu's fixed text: its own
  // words (the files by name, what to do), "" for the same.
  std::string on_command_line = "";
};

// Ends the run with the menu's message and the command line's own words.
[[noreturn]] inline void fail_saying(std::string menu, std::string command_line) {
  Failure f{1, std::move(menu), false, "", ""};
  f.on_command_line = std::move(command_line);
  throw f;
}

// Ends the run with the message on the error stream (on standard output
// when `on_stdout`), naming the file and what the system said (err).
[[noreturn]] inline void fail_file(std::string message, std::string file, const char* action, int err,
                                   bool on_stdout = false) {
  throw Failure{1, std::move(message), on_stdout, std::move(file), std::string(action) + ": " + strerror(err)};
}

// Ends the run with status 1 and the message on the error stream.
[[noreturn]] inline void fail(std::string message) { throw Failure{1, std::move(message), false, "", ""}; }

// A usage error: status 2, the message said alone (with where to read
// more).
[[noreturn]] inline void usage_error(std::string what) { throw Failure{2, std::move(what), false, "", ""}; }

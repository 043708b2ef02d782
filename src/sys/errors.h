// The one way a run fails: a Failure carries the message and the exit
// status to the one place that prints it (the entry point of each program).
#pragma once
#include <string>

struct Failure {
  int status = 1;
  std::string message;     // printed after standard output is flushed
  bool on_stdout = false;  // a few messages belong on standard output
};

// Ends the run with status 1 and the message on the error stream.
[[noreturn]] inline void fail(std::string message) { throw Failure{1, std::move(message), false}; }
// Ends the run with status 1 and the message on standard output.
[[noreturn]] inline void fail_on_stdout(std::string message) { throw Failure{1, std::move(message), true}; }

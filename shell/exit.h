// The one way a procedure ends the whole process: it throws ProcessExit,
// and the entry point closes what is open and exits with the status.
#pragma once
#include <string>

struct ProcessExit {
  int status;
  std::string message;  // printed on the error stream after standard output is flushed
};

// Ends the process with status 1 and a message on the error stream.
[[noreturn]] inline void Fail(std::string message) { throw ProcessExit{1, std::move(message)}; }

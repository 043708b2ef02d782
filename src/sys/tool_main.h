// The frame of the companion tools: --help and --version, usage errors with
// status 2, failures with status 1, and a standard output that cannot be
// written reported as a failure.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct Tool {
  const char* name;   // "razerara-index"
  const char* usage;  // the --help text, ending in a newline
};

// Runs run(args) on the arguments after the program name, unless the first
// is -h/--help or -V/--version; prints what a Failure carries as
// "NAME: MESSAGE" and, for status 2, the usage after it. Outputs replace
// their files when it returns 0 and are given up otherwise (and on a
// signal). Returns the status.
int tool_main(const Tool& tool, int argc, char** argv, int (*run)(const std::vector<std::string>& args));

// A usage error: status 2.
[[noreturn]] void usage_error(std::string what);

// The reason of the last failed system call, for "cannot open NAME: reason".
std::string last_reason();

// A whole file's bytes; a failure names the file and the reason.
std::string read_file_whole(const std::string& name);

struct Replacement;

// An output of a tool, written to a temporary that replaces the file when
// the run succeeds (a device or pipe is written as it is). A failure names
// the file and the reason; the old file stays.
class OutputFd {
 public:
  explicit OutputFd(const std::string& name);
  ~OutputFd();  // an output not closed is given up
  OutputFd(const OutputFd&) = delete;
  OutputFd& operator=(const OutputFd&) = delete;
  void write(const char* p, size_t n);
  void close();

 private:
  [[noreturn]] void failed();
  std::string name_;
  int fd_ = -1;
  Replacement* replacement_ = nullptr;
};

// Creates or replaces the file with the bytes, as OutputFd does.
void write_file_whole(const std::string& name, const std::string& bytes);

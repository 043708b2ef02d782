// The frame of the companion tools: a table of commands with their options
// and files, parsed in one place; --help and --version; usage errors with
// status 2, failures with status 1, and the shared end of run.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// What the command line gave one command: its options and its files.
struct ToolArgs {
  std::vector<std::pair<std::string, std::string>> options;  // name and value ("" for a flag), in order
  std::vector<std::string> files;
  bool has(const std::string& name) const;
  // The last value given for the option, or `otherwise`.
  std::string value(const std::string& name, const std::string& otherwise = "") const;
};

struct ToolOption {
  const char* name;   // "--hinsi"
  bool takes_value;   // "--hinsi NAME", not a flag
};

// One row of a tool's command table.
struct ToolCommand {
  const char* name;         // what the user types ("from-skk"); "" for a tool that is one command
  size_t least_files, most_files;
  const char* files_usage;  // for the usage error: " takes IN and OUT"
  std::vector<ToolOption> options;
  int (*run)(const ToolArgs& args);  // returns the status
};

struct Tool {
  const char* name;   // "razerara-index"
  const char* usage;  // the --help text, ending in a newline
  std::vector<ToolCommand> commands;  // one row with the name "" for a tool without commands
};

// Parses the arguments after the program name by the table and runs the
// command, unless the first is -h/--help or -V/--version; prints what a
// Failure carries as "NAME: MESSAGE" and, for status 2, the usage after it.
// Outputs replace their files when the command returns 0 and are given up
// otherwise (and on a signal). Returns the status.
int tool_main(const Tool& tool, int argc, char** argv);

// The reason of the last failed system call, for "cannot open NAME: reason".
std::string last_reason();


// Creates or replaces the file with the bytes (replaced_files.h): "-" is
// standard output, a device or pipe is written as it is. A failure names
// the file and the reason; the old file stays.
void write_file_whole(const std::string& name, const std::string& bytes);

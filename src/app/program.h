// The frame of the three programs: one command table type, one parser
// (CLI11), --help generated from the table, usage errors in one line in the
// programs' own words, and the one end of a run.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "src/sys/out_file.h"

class Console;
namespace CLI {
class App;
}

// What the command line gives a command: the program's options and its own.
struct Settings {
  std::string dir, dict = "nomik", index, wnndict = "wnndict", output;
  bool utf8 = false, line_numbers = false, quiet = false, trace = false, full_readings = false;
  std::string order = "alpha";
  bool tabs = false;
  long lines = 0;
  long key_bytes = 0;  // missing-from-wnn: 20 for the menu's comparison, 0 for whole readings
  std::vector<std::string> words;  // lookup
  bool prefix = false, contains = false;
  bool index_only = false, no_index = false;  // check
  uint64_t max = 0;
  std::string format = "text";
  std::string input_encoding;  // utf-8 or euc-jp; else each input is sniffed
  bool moves = false, stat = false;      // diff
  bool dry_run = false, skip_bad = false;  // merge
  std::string to, pos, pos_map;            // export
  std::vector<std::string> arguments;      // as given, after the program's name (serve passes them on)
  long port = 7880;                        // serve
  std::string bind = "127.0.0.1";
  // The companion tools' files, and their options by name in the order
  // given (add_named_option).
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> given;
  bool has(const std::string& name) const;
  // The last value given for the option, or `otherwise`.
  std::string value(const std::string& name, const std::string& otherwise = "") const;

  std::string index_file() const { return index.empty() ? dict + ".zri" : index; }
  // The output of a command: -o, else the function's own name.
  OutputName output_or(const char* own) const { return {output.empty() ? own : output, utf8}; }
};

// One row of a program's command table.
struct Command {
  const char* name;        // what the command line types: "print"; "" for a program that is one command
  char key;                // the menu's key and the command's alias: 'p'; 0 for none
  const char* menu_line;   // the banner's line, as the menu prints it; null for none
  const char* summary;     // for --help: "print listing -> nomik.prn"
  // Its own options on the command line (none when null), and a check of
  // them after parsing that throws CLI::ValidationError with what is wrong.
  void (*add_options)(CLI::App& app, Settings& s);
  void (*check_options)(const Settings& s);
  void (*from_menu)(Console& con);  // asks its questions; null for none
  // Takes its options; returns the status of a run that did not fail (1
  // for a lookup that found nothing).
  int (*from_command_line)(const Settings& s, Console& con);
  // The status of a failure: 2 for a command whose 1 says something else
  // (diff: the files differ), as diff(1) has it.
  int failure_status = 1;
};

struct Program {
  const char* name;         // "razerara-index"
  const char* description;  // the head of --help
  std::string footer;       // after the list of each command's options
  void (*add_options)(CLI::App& app, Settings& s);  // before the command; null for none
  const std::vector<Command>* commands;
  // Run in place of a command when none is given (the status), or null for
  // the usage error "no command given".
  int (*without_command)(const Settings& s, int argc, Console& con) = nullptr;
  // After the parse, before the command: the console made ready.
  void (*prepare)(const Settings& s, Console& con) = nullptr;
};

// Parses the arguments after the program's name by its table and runs the
// command; -h/--help (also after a command) and -V/--version. A usage
// error is one line and "Try 'PROG --help' for more information.", status
// 2; a failure "PROG: FILE: ACTION: REASON", status 1. Outputs replace
// their files only when the command succeeds. Returns the status.
int run_program(const Program& program, int argc, char** argv, Console& con);

// Checks of an option's value in the programs' own words, for CLI11: ""
// for a value taken, else what the option takes ("takes alpha or kana, not
// 'x'"); and "'a', 'b' or 'c'" of names.
std::function<std::string(const std::string&)> whole_number_from(long lowest, long highest);
std::function<std::string(const std::string&)> one_of(std::vector<std::string> names);
std::string either(const std::vector<std::string>& names);

// A companion tool's option, kept by name in Settings::given: one that
// takes a value of the type named ("NAME"), or a flag (type null).
void add_named_option(CLI::App& app, Settings& s, const char* name, const char* type, const char* help);
// Its files, in Settings::files: names for --help ("IN OUT"); the count is
// checked by check_file_count.
void add_files(CLI::App& app, Settings& s, const char* names);
// "CMD takes IN and OUT" (`takes`) unless least .. most files were given.
void check_file_count(const Settings& s, size_t least, size_t most, const std::string& takes);

// The command table of razerara, like git's table of builtins: one row a
// function, read by the menu (its key and line of the banner), the command
// line (its name, alias and options) and --help. Adding a command is one
// row here and one file in src/functions/.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "src/sys/out_file.h"

class Console;
namespace CLI {
class App;
}

// What the command line gives a command: the global options and its own.
struct Settings {
  std::string dir, dict = "nomik", index, wnndict = "wnndict", output;
  bool utf8 = false, line_numbers = false, quiet = false, trace = false, full_readings = false;
  std::string order = "alpha";
  bool tabs = false;
  long lines = 0;
  long key_bytes = 0;  // missing-from-wnn: 20 for the menu's comparison, 0 for whole readings
  std::vector<std::string> words;  // lookup
  bool prefix = false;
  bool index_only = false, no_index = false;  // check
  uint64_t max = 0;
  std::string format = "text";
  std::string input_encoding;  // utf-8 or euc-jp; else each input is sniffed
  std::string index_file() const { return index.empty() ? dict + ".zri" : index; }
  // The output of a command: -o, else the function's own name.
  OutputName output_or(const char* own) const { return {output.empty() ? own : output, utf8}; }
};

struct Command {
  const char* name;        // what the command line types: "print"
  char key;                // the menu's key and the command's alias: 'p'; 0 for none
  const char* menu_line;   // the banner's line, as the menu prints it; null for none
  const char* summary;     // for --help: "print listing -> nomik.prn"
  // Its own options on the command line (none when null), and a check of
  // them after parsing that throws CLI's errors.
  void (*add_options)(CLI::App& app, Settings& s);
  void (*check_options)(const Settings& s);
  void (*from_menu)(Console& con);                            // asks its questions; null for none
  // Takes its options; returns the status of a run that did not fail (1
  // for a lookup that found nothing).
  int (*from_command_line)(const Settings& s, Console& con);
};

// Checks of an option's value in the tool's own words, for CLI11: "" for
// a value taken, else what the option takes ("takes alpha or kana, not
// 'x'"); and "'a', 'b' or 'c'" of names.
std::function<std::string(const std::string&)> whole_number_from(long lowest, long highest);
std::function<std::string(const std::string&)> one_of(std::vector<std::string> names);
std::string either(const std::vector<std::string>& names);

// In the menu's order.
const std::vector<Command>& commands();

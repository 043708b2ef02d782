// The rows of the command table: each function as the menu and the command
// line run it.
#include "src/app/commands.h"

#include <CLI/CLI.hpp>

#include "src/dict/dictionary.h"
#include "src/functions/functions.h"
#include "src/sys/console.h"

namespace {

DictionaryFiles files_of(const Settings& s) { return {s.dict, s.index_file()}; }

void print_from_menu(Console& con) {
  const Dictionary d = load_dictionary({}, con);
  OutFile out;
  open_listing(out);  // before the questions, as the menu always has
  const std::optional<ListingOptions> options = ask_listing_options(con);
  if (!options) return out.discard();  // cancelled: the old listing stays
  print_listing(d, *options, out, con);
}

void print_from_command_line(const Settings& s, Console& con) {
  const Dictionary d = load_dictionary(files_of(s), con);
  OutFile out;
  open_listing(out, s.output_or("nomik.prn"));
  print_listing(d, {s.order == "alpha", s.tabs}, out, con);
}

void print_options(CLI::App& app, Settings& s) {
  app.add_option("--order", s.order, "alpha or kana (default alpha)")->check(CLI::IsMember({"alpha", "kana"}));
  app.add_flag("--tabs", s.tabs, "tabs between the parts of a line");
}

void sort_from_menu(Console& con) {
  const Dictionary d = load_dictionary({}, con);
  sorted_files(d, {ask_lines_per_file(con)}, con);
}

void sort_from_command_line(const Settings& s, Console& con) {
  const Dictionary d = load_dictionary(files_of(s), con);
  sorted_files(d, {s.lines > 0 ? s.lines : 2147483647L, s.output.empty() ? "nomik" : s.output, s.utf8}, con);
}

void sort_options(CLI::App& app, Settings& s) {
  app.add_option("--lines", s.lines, "lines per file, 1 to 2147483647 (required, but with -o -)")
      ->check(CLI::Range(1L, 2147483647L));
}

void sort_check(const Settings& s) {
  if (s.lines == 0 && s.output != "-") throw CLI::RequiredError("--lines");
}

void missing_options(CLI::App& app, Settings& s) {
  app.add_flag("--full-readings", s.full_readings,
               "compare whole readings, not their first 20 bytes (katakana still as hiragana)");
}

void missing_from_command_line(const Settings& s, Console& con) {
  AdditionOptions options{s.wnndict, s.output_or("mydict.add"), s.trace};
  options.full_readings = s.full_readings;
  missing_from_wnn(load_dictionary(files_of(s), con), options, con);
}

const std::vector<Command> kCommands = {
    {"missing-from-wnn", 'm', "   Generate RIVOD file:             (m) \n", "entries wnndict lacks -> mydict.add",
     missing_options, nullptr, [](Console& con) { missing_from_wnn(load_dictionary({}, con), {}, con); },
     missing_from_command_line},
    {"print", 'p', "   Generate ZARN print file:        (p) \n", "print listing -> nomik.prn", print_options,
     nullptr, print_from_menu, print_from_command_line},
    {"sort", 's', "   Generate sorted NOMIK file:      (s) \n",
     "dictionary in headword order -> nomik1.srt, nomik2.srt, ...", sort_options, sort_check, sort_from_menu,
     sort_from_command_line},
    {"duplicates", 'd', "   Generate duplicate entry file:   (d) \n", "duplicate entries -> nomik.dup", nullptr,
     nullptr, [](Console& con) { duplicate_entries(load_dictionary({}, con), {}, con); },
     [](const Settings& s, Console& con) {
       duplicate_entries(load_dictionary(files_of(s), con), {s.output_or("nomik.dup"), s.line_numbers}, con);
     }},
    {"duplicate-kana", 'h', "   Generate duplicate kana  file:   (h) \n", "shared kana -> nomik.duh", nullptr,
     nullptr, [](Console& con) { duplicate_kana(load_dictionary({}, con), {}, con); },
     [](const Settings& s, Console& con) {
       duplicate_kana(load_dictionary(files_of(s), con), {s.output_or("nomik.duh"), s.line_numbers}, con);
     }},
    {"missing-kanji", 'k', "   Generate missing kanji file:     (k) \n", "characters wnndict lacks -> nomik.knj",
     nullptr, nullptr, [](Console& con) { missing_kanji({}, con); },
     [](const Settings& s, Console& con) { missing_kanji({s.dict, s.wnndict, s.output_or("nomik.knj")}, con); }},
    {"count-chars", 'c', "   Generate character counts:       (c) \n", "character counts -> nomik.kjc", nullptr,
     nullptr, [](Console& con) { character_counts({}, con); },
     [](const Settings& s, Console& con) { character_counts({s.dict, s.output_or("nomik.kjc")}, con); }},
};

}  // namespace

const std::vector<Command>& commands() { return kCommands; }

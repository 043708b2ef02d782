// The command line: global options, one command and its options, parsed
// with CLI11, then the same functions the menu runs.
#include "src/app/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/app/run.h"
#include "src/dict/dictionary.h"
#include "src/functions/functions.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/progress.h"

#ifndef RAZERARA_VERSION
#define RAZERARA_VERSION "0"
#endif

namespace {

constexpr char kShortUsage[] =
    "usage: razerara [-C DIR] [--dict FILE] [--index FILE] [--wnndict FILE] [-o FILE|-]\n"
    "                [--utf8] [--line-numbers] [-q] [--trace] COMMAND [OPTIONS]\n"
    "commands: missing-from-wnn (m), print (p), sort (s), duplicates (d),\n"
    "          duplicate-kana (h), count-chars (c), missing-kanji (k)\n"
    "Try 'razerara --help' for more information.\n";

struct Settings {
  std::string dir, dict = "nomik", index, wnndict = "wnndict", output;
  bool utf8 = false, line_numbers = false, quiet = false, trace = false;
  std::string order = "alpha";
  bool tabs = false;
  long lines = 0;
};

// The output of a command: -o, else the function's own name.
OutputName output_of(const Settings& s, const char* own) { return {s.output.empty() ? own : s.output, s.utf8}; }

}  // namespace

int run_command_line(int argc, char** argv, Console& con) {
  Settings s;
  CLI::App app{"Derives side files from the EUC-JP dictionary nomik, its index nomik.zri and the Wnn dictionary "
               "wnndict. Without arguments razerara shows its menu.",
               "razerara"};
  app.set_version_flag("-V,--version", std::string("razerara ") + RAZERARA_VERSION);
  app.add_option("-C", s.dir, "work in DIR")->type_name("DIR");
  app.add_option("--dict", s.dict, "the dictionary (default nomik)")->type_name("FILE");
  app.add_option("--index", s.index, "its index (default: the dictionary's name + .zri)")->type_name("FILE");
  app.add_option("--wnndict", s.wnndict, "the Wnn dictionary (default wnndict)")->type_name("FILE");
  app.add_option("-o,--output", s.output,
                 "the output file, - for standard output (sort: the name prefix, FILE1.srt ...)")
      ->type_name("FILE|-");
  app.add_flag("--utf8", s.utf8, "write UTF-8 with LF line ends instead of EUC-JP with CR LF");
  app.add_flag("--line-numbers", s.line_numbers, "duplicate lists: the line number, not the position");
  app.add_flag("-q,--quiet", s.quiet, "no console text except errors");
  app.add_flag("--trace", s.trace, "the traces of missing-from-wnn");
  app.footer(
      "Command options:\n"
      "  print     --order alpha|kana (default alpha), --tabs\n"
      "  sort      --lines N (lines per file; required unless -o -)\n"
      "Every output replaces its file only when the run succeeds. Exit status: 0 success,\n"
      "1 failure, 2 usage error.\n"
      "Examples:\n"
      "  razerara print --order kana --tabs\n"
      "  razerara -C ~/dict print --order kana --utf8 -o - | less\n"
      "  razerara --dict my.dic duplicates --line-numbers");
  app.require_subcommand(0, 1);  // none is a usage error below; extras are named
  app.fallthrough();

  CLI::App* m = app.add_subcommand("missing-from-wnn", "entries wnndict lacks -> mydict.add")->alias("m");
  CLI::App* p = app.add_subcommand("print", "print listing -> nomik.prn")->alias("p");
  p->add_option("--order", s.order, "alpha or kana (default alpha)")->check(CLI::IsMember({"alpha", "kana"}));
  p->add_flag("--tabs", s.tabs, "tabs between the parts of a line");
  CLI::App* srt = app.add_subcommand("sort", "dictionary in headword order -> nomik1.srt, nomik2.srt, ...")->alias("s");
  srt->add_option("--lines", s.lines, "lines per file, 1 to 2147483647 (required, but with -o -)")
      ->check(CLI::Range(1L, 2147483647L));
  CLI::App* d = app.add_subcommand("duplicates", "duplicate entries -> nomik.dup")->alias("d");
  CLI::App* h = app.add_subcommand("duplicate-kana", "shared kana -> nomik.duh")->alias("h");
  CLI::App* c = app.add_subcommand("count-chars", "character counts -> nomik.kjc")->alias("c");
  CLI::App* k = app.add_subcommand("missing-kanji", "characters wnndict lacks -> nomik.knj")->alias("k");

  try {
    app.parse(argc, argv);
    if (app.get_subcommands().empty()) throw CLI::RequiredError("A command");
    if (srt->parsed() && s.lines == 0 && s.output != "-") throw CLI::RequiredError("--lines");
  } catch (const CLI::CallForHelp&) {
    con.out(app.help());
    con.flush();
    return con.out_failed() ? 1 : 0;
  } catch (const CLI::CallForAllHelp&) {
    con.out(app.help("", CLI::AppFormatMode::All));
    con.flush();
    return con.out_failed() ? 1 : 0;
  } catch (const CLI::CallForVersion&) {
    con.out(std::string("razerara ") + RAZERARA_VERSION + "\n");
    con.flush();
    return con.out_failed() ? 1 : 0;
  } catch (const CLI::ParseError& e) {
    con.err(std::string("razerara: ") + e.what() + "\n" + kShortUsage);
    return 2;
  }

  con.text_to_error_stream(s.quiet);  // standard output is for data alone
  if (!s.quiet && isatty(STDERR_FILENO)) enable_progress();
  const DictionaryFiles files{s.dict, s.index.empty() ? s.dict + ".zri" : s.index};
  return run_to_end(
      con,
      [&] {
        if (!s.dir.empty() && chdir(s.dir.c_str()) != 0) fail_file("", s.dir, "cannot change to", errno);
        if (m->parsed()) {
          missing_from_wnn(load_dictionary(files, con), {s.wnndict, output_of(s, "mydict.add"), s.trace}, con);
        } else if (p->parsed()) {
          const Dictionary dict = load_dictionary(files, con);
          OutFile out;
          open_listing(out, output_of(s, "nomik.prn"));
          print_listing(dict, {s.order == "alpha", s.tabs}, out, con);
        } else if (srt->parsed()) {
          const Dictionary dict = load_dictionary(files, con);
          sorted_files(dict, {s.lines > 0 ? s.lines : 2147483647L, s.output.empty() ? "nomik" : s.output, s.utf8},
                       con);
        } else if (d->parsed()) {
          duplicate_entries(load_dictionary(files, con), {output_of(s, "nomik.dup"), s.line_numbers}, con);
        } else if (h->parsed()) {
          duplicate_kana(load_dictionary(files, con), {output_of(s, "nomik.duh"), s.line_numbers}, con);
        } else if (c->parsed()) {
          character_counts({s.dict, output_of(s, "nomik.kjc")}, con);
        } else if (k->parsed()) {
          missing_kanji({s.dict, s.wnndict, output_of(s, "nomik.knj")}, con);
        }
      },
      Voice::CommandLine);
}

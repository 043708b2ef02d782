// The command line: global options, one command and its options, parsed
// with CLI11, then the same functions the menu runs.
#include "src/app/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/app/commands.h"
#include "src/app/menu.h"
#include "src/app/run.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/progress.h"

#ifndef RAZERARA_VERSION
#define RAZERARA_VERSION "0"
#endif

namespace {

// The edit distance of two words (insertions, deletions, substitutions and
// swaps of neighbours), for naming the command a user meant.
size_t distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) t[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) t[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      t[i][j] = std::min({t[i - 1][j] + 1, t[i][j - 1] + 1, t[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) t[i][j] = std::min(t[i][j], t[i - 2][j - 2] + 1);
    }
  }
  return t[a.size()][b.size()];
}

// The commands a word not taken as one was meant to be: those it begins
// (dup: duplicates, duplicate-kana), else the nearest by at most two edits;
// none when no command is near.
std::vector<std::string> meant(const std::string& word) {
  std::vector<std::string> begun;
  for (const Command& c : commands()) {
    if (std::string_view(c.name).starts_with(word)) begun.push_back(c.name);
  }
  if (!begun.empty()) return begun;
  std::string best;
  size_t best_distance = 3;
  for (const Command& c : commands()) {
    const size_t d = distance(word, c.name);
    if (d < best_distance) best_distance = d, best = c.name;
  }
  if (best.empty()) return {};
  return {best};
}

// The footer's list of each command's own options, from the table.
std::string command_options(const std::vector<CLI::App*>& subcommands) {
  std::string list = "Command options:\n";
  for (const CLI::App* sub : subcommands) {
    std::string line;
    for (const CLI::Option* o : sub->get_options()) {
      if (o->get_name() == "--help") continue;
      const std::string type = o->get_type_name();
      if (o->get_positional()) {
        line += " " + type + "...";
        continue;
      }
      line += " " + o->get_name() + (o->get_expected_min() > 0 && !type.empty() ? " " + type : "");
    }
    if (line.empty()) continue;
    std::string name = sub->get_name();
    name.resize(std::max<size_t>(name.size() + 1, 17), ' ');
    list += "  " + name + line + "\n";
  }
  return list;
}

constexpr const char* kTryHelp = "Try 'razerara --help' for more information.\n";

// A usage error in the tool's own words: the option and what it takes.
std::string usage_text(const CLI::ParseError& e, CLI::App& app) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    const std::vector<std::string> left = app.remaining();
    if (!left.empty() && left[0].starts_with("-")) return "unknown option " + left[0];
    if (!left.empty() && !app.get_subcommands().empty()) {
      return app.get_subcommands()[0]->get_name() + " takes no argument '" + left[0] + "'";
    }
    if (!left.empty()) return "'" + left[0] + "' is not a command";
  }
  std::string what = e.what();
  // A check of ours says "--name: takes ...": said as "--name takes ...".
  const size_t colon = what.find(": takes ");
  if (what.starts_with("-") && colon != std::string::npos) what.erase(colon, 1);
  return what;
}

}  // namespace

int run_command_line(int argc, char** argv, Console& con) {
  Settings s;
  CLI::App app{"Derives side files from the dictionary nomik, its index nomik.zri and the Wnn dictionary wnndict, "
               "in EUC-JP, or in UTF-8 (read as it is, the outputs then UTF-8). Without arguments razerara shows its "
               "menu, which reads EUC-JP alone.",
               "razerara"};
  app.set_version_flag("-V,--version", std::string("razerara ") + RAZERARA_VERSION);
  app.add_option("-C", s.dir, "work in DIR")->type_name("DIR");
  app.add_option("--dict", s.dict, "the dictionary (default nomik)")->type_name("FILE");
  app.add_option("--index", s.index, "its index (default: the dictionary's name + .zri)")->type_name("FILE");
  app.add_option("--wnndict", s.wnndict, "the Wnn dictionary (default wnndict)")->type_name("FILE");
  app.add_option("-o,--output", s.output,
                 "the output file, - for standard output (sort: the name prefix, FILE1.srt ...)")
      ->type_name("FILE|-")
      ->check([](const std::string& v) { return v.empty() ? std::string("an empty output name") : std::string(); });
  app.add_flag("--utf8", s.utf8, "write UTF-8 with LF line ends instead of EUC-JP with CR LF");
  app.add_option("--input-encoding", s.input_encoding,
                 "read the inputs as utf-8 or euc-jp (default: UTF-8 where they look like it); a UTF-8 input "
                 "makes the outputs UTF-8")
      ->type_name("ENC")
      ->check(one_of({"utf-8", "euc-jp"}));
  app.add_flag("--line-numbers", s.line_numbers, "duplicate lists: the line number, not the position");
  app.add_flag("-q,--quiet", s.quiet, "no console text except errors");
  app.add_flag("--trace", s.trace, "the traces of missing-from-wnn");
  app.require_subcommand(0, 1);  // none is a usage error below; extras are named
  app.fallthrough();             // before the commands, which take it from here
  std::vector<CLI::App*> subcommands;
  for (const Command& c : commands()) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    sub->footer("");  // a command's help holds its own options alone
    if (c.key != 0) {
      // The key, small or capital, as the menu takes it.
      sub->alias(std::string(1, c.key));
      sub->alias(std::string(1, char(c.key - 'a' + 'A')));
    }
    if (c.add_options) c.add_options(*sub, s);
    subcommands.push_back(sub);
  }
  app.footer(
      command_options(subcommands) +
      "Every output replaces its file only when the run succeeds. Exit status: 0 success,\n"
      "1 failure, 2 usage error (also an output that is an input of the run); a closed\n"
      "pipe on standard output ends the run quietly by SIGPIPE.\n"
      "Examples:\n"
      "  razerara print --order kana --tabs\n"
      "  razerara -C ~/dict print --order kana --utf8 -o - | less\n"
      "  razerara --dict my.dic duplicates --line-numbers\n"
      "  razerara --dict nomik.utf8 print -o - | less\n"
      "  razerara check --max 20\n"
      "  razerara lookup --prefix kan");

  // The one command given, once parsed.
  auto chosen = [&]() -> const Command* {
    for (size_t i = 0; i < subcommands.size(); ++i) {
      if (subcommands[i]->parsed()) return &commands()[i];
    }
    return nullptr;
  };

  try {
    app.parse(argc, argv);
    // "razerara -C DIR" alone is the menu, in DIR.
    if (app.get_subcommands().empty() && !s.dir.empty() && argc == 3 && app.remaining().empty()) {
      if (chdir(s.dir.c_str()) != 0) {
        con.err("razerara: " + s.dir + ": cannot change to: " + strerror(errno) + "\n");
        return 1;
      }
      return run_menu(con);
    }
    if (app.get_subcommands().empty()) throw CLI::ValidationError("no command given");
    if (chosen()->check_options) chosen()->check_options(s);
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
    // A word where the command stands, near one or more: those meant.
    const std::vector<std::string> left = app.remaining();
    if (app.get_subcommands().empty() && !left.empty() && !left[0].empty() && left[0][0] != '-' &&
        !meant(left[0]).empty()) {
      con.err("razerara: '" + left[0] + "' is not a command; did you mean " + either(meant(left[0])) + "?\n" + kTryHelp);
      return 2;
    }
    con.err("razerara: " + usage_text(e, app) + "\n" + kTryHelp);
    return 2;
  }

  con.text_to_error_stream(s.quiet);  // standard output is for data alone
  con.utf8_on_terminals();
  if (!s.quiet && isatty(STDERR_FILENO)) enable_progress();
  const Command& command = *chosen();
  int found = 0;  // a run that did not fail may still say "nothing found"
  const int status = run_to_end(
      con,
      [&] {
        if (!s.dir.empty() && chdir(s.dir.c_str()) != 0) fail_file("", s.dir, "cannot change to", errno);
        found = command.from_command_line(s, con);
      },
      Voice::CommandLine);
  return status != 0 ? status : found;
}

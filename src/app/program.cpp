// The programs' frame: the table made CLI11's options and subcommands, the
// parse, --help and the usage errors, then the run to its end.
#include "src/app/program.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "src/app/run.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"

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
std::vector<std::string> meant(const std::vector<Command>& commands, const std::string& word) {
  std::vector<std::string> begun;
  for (const Command& c : commands) {
    if (std::string_view(c.name).starts_with(word)) begun.push_back(c.name);
  }
  if (!begun.empty()) return begun;
  std::string best;
  size_t best_distance = 3;
  for (const Command& c : commands) {
    const size_t d = distance(word, c.name);
    if (d < best_distance) best_distance = d, best = c.name;
  }
  if (best.empty()) return {};
  return {best};
}

// The footer's list of each command's own options, from the table.
std::string command_options(const std::vector<CLI::App*>& subcommands) {
  std::string list;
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
  return list.empty() ? list : "Command options:\n" + list;
}

// The option a word of the command line names: "--tabs" of "--tabs=yes".
const CLI::Option* option_named(const CLI::App& app, const std::string& word) {
  const std::string name = word.substr(0, word.find('='));
  for (const CLI::App* a = &app; a; a = a->get_parent()) {
    for (const CLI::App* sub : a->get_subcommands()) {
      for (const CLI::Option* o : sub->get_options()) {
        if (o->check_name(name)) return o;
      }
    }
    for (const CLI::Option* o : a->get_options()) {
      if (o->check_name(name)) return o;
    }
  }
  return nullptr;
}

// A usage error in the programs' own words: the option and what it takes.
std::string usage_text(const CLI::ParseError& e, CLI::App& app, const std::vector<std::string>& words) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    const std::vector<std::string> left = app.remaining();
    if (!left.empty() && left[0].starts_with("-")) {
      // A flag given a value: CLI11 leaves "--tabs=yes" over.
      const CLI::Option* o = option_named(app, left[0]);
      if (o && left[0].find('=') != std::string::npos) return o->get_name() + " takes no value";
      return "unknown option " + left[0];
    }
    if (!left.empty() && !app.get_subcommands().empty()) {
      return app.get_subcommands()[0]->get_name() + " takes no argument '" + left[0] + "'";
    }
    if (!left.empty()) return "'" + left[0] + "' is not a command";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    const std::string what = e.what();
    // A flag given a value, "--tabs=yes": CLI11 names it without dashes.
    if (what.find("disallowed flag override") != std::string::npos) {
      for (const std::string& w : words) {
        const CLI::Option* o = option_named(app, w);
        if (o && w.find('=') != std::string::npos && o->get_expected_min() == 0) return w.substr(0, w.find('=')) + " takes no value";
      }
    }
    // An option at the end without its value: "--order: 1 required ... missing".
    const size_t colon = what.find(": ");
    if (what.starts_with("-") && colon != std::string::npos && what.ends_with("missing")) {
      return what.substr(0, colon) + " needs a value";
    }
  }
  std::string what = e.what();
  // A check of ours says "--name: takes ...": said as "--name takes ...".
  const size_t colon = what.find(": takes ");
  if (what.starts_with("-") && colon != std::string::npos) what.erase(colon, 1);
  return what;
}

}  // namespace

bool Settings::has(const std::string& name) const {
  for (const auto& [n, v] : given) {
    if (n == name) return true;
  }
  return false;
}

std::string Settings::value(const std::string& name, const std::string& otherwise) const {
  std::string v = otherwise;
  for (const auto& [n, got] : given) {
    if (n == name) v = got;
  }
  return v;
}

void add_named_option(CLI::App& app, Settings& s, const char* name, const char* type, const char* help) {
  if (!type) {
    app.add_flag_callback(name, [&s, name] { s.given.emplace_back(name, ""); }, help);
    return;
  }
  app.add_option_function<std::string>(name, [&s, name](const std::string& v) { s.given.emplace_back(name, v); },
                                        help)
      ->type_name(type)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void add_files(CLI::App& app, Settings& s, const char* names) {
  app.add_option("files", s.files, std::string("the files: ") + names)->type_name(names);
}

void check_file_count(const Settings& s, size_t least, size_t most, const std::string& takes) {
  if (s.files.size() > most && least == 0) throw CLI::ValidationError("too many files");
  if (s.files.size() < least || s.files.size() > most) throw CLI::ValidationError(takes);
}

std::function<std::string(const std::string&)> whole_number_from(long lowest, long highest) {
  return [=](const std::string& v) -> std::string {
    char* end = nullptr;
    errno = 0;
    const long n = v.empty() ? 0 : strtol(v.c_str(), &end, 10);
    if (!v.empty() && *end == 0 && errno == 0 && n >= lowest && n <= highest) return "";
    return "takes a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not '" + v +
           "'";
  };
}

std::function<std::string(const std::string&)> one_of(std::vector<std::string> names) {
  return [names = std::move(names)](const std::string& v) -> std::string {
    for (const std::string& n : names) {
      if (v == n) return "";
    }
    return "takes " + either(names) + ", not '" + v + "'";
  };
}

std::string either(const std::vector<std::string>& names) {
  std::string said;
  for (size_t i = 0; i < names.size(); ++i) {
    said += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + "'" + names[i] + "'";
  }
  return said;
}

int run_program(const Program& program, int argc, char** argv, Console& con) {
  const std::vector<Command>& commands = *program.commands;
  const bool one_command = commands.size() == 1 && commands[0].name[0] == '\0';
  const std::string name = program.name;
  const std::string try_help = "Try '" + name + " --help' for more information.\n";
  Settings s;
  s.arguments.assign(argv + 1, argv + argc);
  CLI::App app{program.description, name};
  app.set_version_flag("-V,--version", name + " " + RAZERARA_VERSION);
  app.option_defaults()->disable_flag_override();  // "--tabs=yes" is no flag
  if (program.add_options) program.add_options(app, s);
  std::vector<CLI::App*> subcommands;
  if (one_command) {
    if (commands[0].add_options) commands[0].add_options(app, s);
    app.footer(program.footer);
  } else {
    app.require_subcommand(0, 1);  // none is a usage error below; extras are named
    app.fallthrough();             // before the commands, which take it from here
    for (const Command& c : commands) {
      CLI::App* sub = app.add_subcommand(c.name, c.summary);
      sub->footer("");  // a command's help holds its own options alone
      if (c.key != 0) {
        // The key, small or capital, as the menu takes it.
        sub->alias(std::string(1, c.key));
        sub->alias(std::string(1, char(c.key - 'a' + 'A')));
      }
      // A command's options are made when the command is met: a run
      // builds the one it runs.
      if (c.add_options) sub->preparse_callback([&c, sub, &s](size_t) { c.add_options(*sub, s); });
      subcommands.push_back(sub);
    }
  }
  // The help of the program lists every command's options: those not met
  // are made for it.
  auto every_option = [&] {
    if (one_command) return;
    for (size_t i = 0; i < subcommands.size(); ++i) {
      if (commands[i].add_options && subcommands[i]->count() == 0) {
        subcommands[i]->preparse_callback(nullptr);
        commands[i].add_options(*subcommands[i], s);
      }
    }
    app.footer(command_options(subcommands) + program.footer);
  };

  // The one command given, once parsed.
  auto chosen = [&]() -> const Command* {
    if (one_command) return &commands[0];
    for (size_t i = 0; i < subcommands.size(); ++i) {
      if (subcommands[i]->parsed()) return &commands[i];
    }
    return nullptr;
  };
  const std::vector<std::string> words(argv + 1, argv + argc);
  auto said = [&](const std::string& text) {
    con.out(text);
    con.flush();
    return con.out_failed() ? 1 : 0;
  };

  try {
    app.parse(argc, argv);
    if (!chosen()) {
      const int status = program.without_command ? program.without_command(s, argc, con) : -1;
      if (status >= 0) return status;
      throw CLI::ValidationError("no command given");
    }
    if (chosen()->check_options) chosen()->check_options(s);
  } catch (const CLI::CallForHelp&) {
    every_option();
    return said(app.help());
  } catch (const CLI::CallForAllHelp&) {
    every_option();
    return said(app.help("", CLI::AppFormatMode::All));
  } catch (const CLI::CallForVersion&) {
    return said(name + " " + RAZERARA_VERSION + "\n");
  } catch (const CLI::ParseError& e) {
    // A word where the command stands, near one or more: those meant.
    const std::vector<std::string> left = app.remaining();
    if (!one_command && app.get_subcommands().empty() && !left.empty() && !left[0].empty() && left[0][0] != '-' &&
        !meant(commands, left[0]).empty()) {
      con.err(name + ": '" + left[0] + "' is not a command; did you mean " + either(meant(commands, left[0])) + "?\n" +
              try_help);
      return 2;
    }
    con.err(name + ": " + usage_text(e, app, words) + "\n" + try_help);
    return 2;
  }

  const Command& command = *chosen();
  int found = 0;  // a run that did not fail may still say "nothing found"
  const int status = run_to_end(
      con,
      [&] {
        if (program.prepare) program.prepare(s, con);
        found = command.from_command_line(s, con);
      },
      program.name);
  if (status == 1) return command.failure_status;
  return status != 0 ? status : found;
}

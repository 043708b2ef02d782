// The shell completions offer what the tools take: the commands of
// razerara --help and each command's options of its own --help.
#include <sstream>

#include "helpers.h"

namespace {

const std::string kBash = std::string(RAZERARA_COMPLETIONS_DIR) + "/razerara.bash";

// What bash's completion offers for the words, the last being completed.
std::set<std::string> Offered(const std::string& function, const std::vector<std::string>& words) {
  // Each word goes into the bash array in single quotes, so an empty last word still counts as an
  // element, but a word holding a single quote would break the script. At least one word is
  // needed, since COMP_CWORD is the index of the last: 1 for {"razerara", ""}.
  std::string script = "source '" + kBash + "'; COMP_WORDS=(";
  for (const std::string& w : words) script += "'" + w + "' ";
  script += "); COMP_CWORD=" + std::to_string(words.size() - 1) + "; " + function +
            "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const RunResult r = RunProgram({"/bin/bash", "-c", script}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> offered;
  std::istringstream in(r.out);
  for (std::string w; std::getline(in, w);) {
    // With an empty COMPREPLY, printf still prints one newline; dropping empty lines makes
    // "nothing offered" an empty set.
    if (!w.empty()) offered.insert(w);
  }
  return offered;
}

// The long options ("--x") a help text names.
std::set<std::string> OptionsIn(const std::string& help) {
  std::set<std::string> options;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < help.size() && (isalnum((unsigned char)help[end]) || help[end] == '-')) ++end;
    // A bare "--" with no letter, digit or hyphen after it is not an option.
    if (end > at + 2) options.insert(help.substr(at, end - at));
  }
  return options;
}

TEST(Completions, BashOffersTheCommandsAndTheirOptions) {
  const std::string help = RunProgram({kRazerara, "--help"}, "").out;
  // The commands: the first name of each line of the Subcommands block.
  std::set<std::string> commands;
  // If the help has no such heading, find gives npos and substr throws, which fails the test.
  std::istringstream in(help.substr(help.find("Subcommands:")));
  std::string line;
  std::getline(in, line);
  // The block ends at the first line not indented by two spaces.
  while (std::getline(in, line) && line.rfind("  ", 0) == 0) {
    // The name runs from column 2 to the first comma or space: in "  print, p" the comma is at 7,
    // and 7 - 2 takes the five characters of "print".
    commands.insert(line.substr(2, line.find_first_of(", ", 2) - 2));
  }
  ASSERT_GE(commands.size(), 9u);
  std::set<std::string> offered;
  for (const std::string& w : Offered("_razerara", {"razerara", ""})) {
    // An empty word may bring options as well as commands; only the commands are compared here.
    if (w[0] != '-') offered.insert(w);
  }
  EXPECT_EQ(offered, commands);
  EXPECT_EQ(Offered("_razerara", {"razerara", "pr"}), std::set<std::string>{"print"});
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::set<std::string> own = OptionsIn(RunProgram({kRazerara, command, "--help"}, "").out);
    // The -q in front checks that the command is still found after a global option.
    EXPECT_EQ(Offered("_razerara", {"razerara", "-q", command, "--"}), own);
  }
  EXPECT_EQ(Offered("_razerara", {"razerara", "print", "--order", ""}), (std::set<std::string>{"alpha", "kana"}));
  EXPECT_EQ(Offered("_razerara_wnndict", {"razerara-wnndict", "to-"}), (std::set<std::string>{"to-wnn", "to-skk", "to-mozc", "to-mozc-db", "to-anthy"}));
  EXPECT_EQ(Offered("_razerara_index", {"razerara-index", "--a"}), std::set<std::string>{"--all-words"});
}

TEST(Completions, ZshReadsItsFile) {
  if (!FileExists("/bin/zsh") && !FileExists("/usr/bin/zsh")) GTEST_SKIP() << "no zsh here";
  // With -n zsh parses the file without running it, so this checks syntax only, not what is
  // offered.
  const RunResult r = RunProgram({"/usr/bin/env", "zsh", "-n", std::string(RAZERARA_COMPLETIONS_DIR) + "/_razerara"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

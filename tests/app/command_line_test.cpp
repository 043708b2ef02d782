// razerara with arguments: each command writes what its menu run writes,
// --utf8 what iconv makes of it, --line-numbers the lines' numbers; -o -,
// -C, --dict, and the exit statuses with their messages.
#include <dirent.h>
#include <sys/stat.h>

#include <set>

#include "helpers.h"

namespace {

const std::string kSample = RAZERARA_SAMPLE_DIR;

// The folder must exist already: a test that wants the inputs in a subfolder makes it first.
void CopySample(const std::string& dir) {
  for (const char* f : {"nomik", "nomik.zri", "wnndict"}) WriteFile(dir + "/" + f, ReadFile(kSample + "/" + f));
}

// The files a run wrote in dir (the inputs left out), name -> bytes.
std::map<std::string, std::string> Outputs(const std::string& dir) {
  std::map<std::string, std::string> files;
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened gives an empty map, the same as one without outputs, so callers
  // that need files check for them.
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::string n = e->d_name;
    // Only the three default input names are left out. An input under another name, such as
    // my.dic, would count as an output.
    if (n == "." || n == ".." || n == "nomik" || n == "nomik.zri" || n == "wnndict") continue;
    files[n] = ReadFile(dir + "/" + n);
  }
  if (d) closedir(d);
  return files;
}

// The program's path goes first, where RunProgram() expects it, so the tables below list the
// arguments alone.
std::vector<std::string> Argv(std::vector<std::string> args) {
  args.insert(args.begin(), kRazerara);
  return args;
}

// What the menu writes for the keys, in a folder of its own.
std::map<std::string, std::string> MenuOutputs(const std::string& keys) {
  // This folder lasts only for the call, and the files are returned as bytes. One test calls this
  // while its own ScratchDir is in use and goes on with relative names afterwards, so leaving the
  // inner folder must lead back to the outer one.
  ScratchDir dir;
  CopySample(".");
  // The status is not looked at here; a run that wrote nothing shows up in the callers as an empty
  // map or a missing name.
  RunProgram({kRazerara}, keys);
  return Outputs(".");
}

TEST(CommandLine, EachCommandWritesWhatItsMenuRunWrites) {
  // The keys are what a user would type at the menu: "p1n" is print, kana order, no tabs, and
  // "s10\n" is sort with 10 lines per file, the number ended by a newline.
  struct Case {
    std::vector<std::string> args;
    std::string keys;
  } cases[] = {
      {{"missing-from-wnn", "--key-bytes", "20"}, "m"},
      {{"m", "--key-bytes", "20"}, "m"},
      {{"print"}, "p0n"},
      {{"p", "--tabs"}, "p0y"},
      {{"print", "--order", "kana"}, "p1n"},
      {{"print", "--order", "kana", "--tabs"}, "p1y"},
      {{"sort", "--lines", "10"}, "s10\n"},
      {{"s", "--lines", "3"}, "s3\n"},
      {{"duplicates"}, "d"},
      {{"duplicate-kana"}, "h"},
      {{"count-chars"}, "c"},
      {{"missing-kanji"}, "k"},
      {{"-q", "k"}, "k"},
      // The capital keys too, as the menu takes them.
      {{"D"}, "d"},
      {{"P", "--order", "kana"}, "p1n"},
  };
  for (const Case& c : cases) {
    const auto want = MenuOutputs(c.keys);
    // Without this, a menu run and a command that both wrote nothing would compare equal and the
    // case would pass.
    ASSERT_FALSE(want.empty()) << c.keys;
    ScratchDir dir;
    CopySample(".");
    RunResult r = RunProgram(Argv(c.args), "");
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, "") << "standard output holds data alone";
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line when stderr is no terminal";
    // The whole maps are compared, so a file too many or too few fails as well as a wrong byte.
    // EXPECT_TRUE keeps a failure from printing the files' contents.
    EXPECT_TRUE(Outputs(".") == want) << c.args[0] << " " << c.keys;
    if (c.args[0] == "-q") {
      EXPECT_EQ(r.err, "") << "quiet";
    }
  }
}

// CR LF to LF and EUC-JP to UTF-8, by the tests' own iconv conversion.
std::string ExpectedUtf8(const std::string& euc) {
  std::string lf;
  for (size_t i = 0; i < euc.size(); ++i) {
    // Only a carriage return right before a line feed is dropped; one standing alone stays.
    // "a\r\nb\rc" becomes "a\nb\rc".
    if (euc[i] == '\r' && i + 1 < euc.size() && euc[i + 1] == '\n') continue;
    lf += euc[i];
  }
  return Utf8(lf);
}

TEST(CommandLine, Utf8IsWhatIconvMakesOfTheFile) {
  struct Case {
    std::vector<std::string> args;
    std::string keys, file;
  } cases[] = {
      {{"--utf8", "print", "--order", "kana", "--tabs"}, "p1y", "nomik.prn"},
      {{"--utf8", "print"}, "p0n", "nomik.prn"},
      {{"--utf8", "d"}, "d", "nomik.dup"},
      {{"--utf8", "k"}, "k", "nomik.knj"},
      {{"--utf8", "c"}, "c", "nomik.kjc"},
      {{"--utf8", "m"}, "m", "mydict.add"},
      {{"--utf8", "s", "--lines", "100"}, "s100\n", "nomik1.srt"},
  };
  for (const Case& c : cases) {
    const auto want = MenuOutputs(c.keys);
    ScratchDir dir;
    CopySample(".");
    RunResult r = RunProgram(Argv(c.args), "");
    ASSERT_EQ(r.status, 0) << r.err;
    // The menu's file is the EUC-JP original from which the expected text is made. at() throws
    // when the menu wrote no such file, which fails the test too.
    EXPECT_EQ(ReadFile(c.file), ExpectedUtf8(want.at(c.file))) << c.keys;
  }
}

// Each "(N)" at a line's end: the position N becomes the 1-based number of
// the line of nomik that holds it.
std::string WithLineNumbers(const std::string& list, const std::string& dict) {
  // Every line of the list must end in CR LF and hold a "(N)" with N at least 1; the loop has no
  // way to go on without them.
  std::string out;
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find("\r\n", at);
    const std::string line = list.substr(at, end - at);
    // The last parenthesis is taken, since the text of an entry may hold others before it.
    const size_t open = line.rfind('(');
    const unsigned long pos = std::stoul(line.substr(open + 1));
    const size_t number = 1 + size_t(std::count(dict.begin(), dict.begin() + long(pos - 1), '\n'));
    out += line.substr(0, open) + "(" + std::to_string(number) + ")\r\n";
    at = end + 2;
  }
  return out;
}

TEST(CommandLine, LineNumbersInsteadOfPositions) {
  const std::string dict = ReadFile(kSample + "/nomik");
  for (const auto& [cmd, keys, file] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"duplicates", "d", "nomik.dup"}, {"duplicate-kana", "h", "nomik.duh"}}) {
    const auto want = MenuOutputs(keys);
    // An empty list would equal its own translation, and the comparison below would prove nothing.
    ASSERT_FALSE(want.at(file).empty()) << "the sample has duplicates";
    ScratchDir dir;
    CopySample(".");
    RunResult r = RunProgram(Argv({"--line-numbers", cmd}), "");
    ASSERT_EQ(r.status, 0) << r.err;
    // The command's file must differ from the menu's in the numbers alone: the entries, their
    // order and the CR LF ends stay.
    EXPECT_EQ(ReadFile(file), WithLineNumbers(want.at(file), dict)) << cmd;
  }
}

TEST(CommandLine, StandardOutputFoldersAndNames) {
  const auto prn = MenuOutputs("p1n").at("nomik.prn");
  const auto sorted = MenuOutputs("s10\n");
  std::string all_sorted;
  // The parts are joined by counting up from 1 until a number is missing. Walking the map instead
  // would go by name and put nomik10.srt before nomik2.srt.
  for (int n = 1; sorted.count("nomik" + std::to_string(n) + ".srt"); ++n) {
    all_sorted += sorted.at("nomik" + std::to_string(n) + ".srt");
  }
  ScratchDir dir;
  ASSERT_EQ(mkdir("dict", 0700), 0);
  CopySample("dict");
  // -o - writes to standard output and makes no file.
  RunResult r = RunProgram(Argv({"-C", "dict", "print", "--order", "kana", "-o", "-"}), "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, prn);
  // With one stream there are no files to divide the lines among, so sort is accepted without
  // --lines here; -o also stands before the command this time.
  r = RunProgram(Argv({"-C", "dict", "-o", "-", "sort"}), "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, all_sorted) << "every sorted line, in one stream";
  // Checked after both runs, so neither may have left a file beside the inputs.
  EXPECT_TRUE(Outputs("dict").empty());
  // -o FILE, and -C DIR for the inputs.
  r = RunProgram(Argv({"-C", "dict", "print", "--order", "kana", "-o", "listing.txt"}), "");
  EXPECT_EQ(r.status, 0) << r.err;
  // The output's name is taken from the folder given with -C, not from the one the program was
  // started in.
  EXPECT_EQ(ReadFile("dict/listing.txt"), prn);
  r = RunProgram(Argv({"-C", "dict", "-o", "part", "sort", "--lines", "10"}), "");
  // For sort the name given with -o is only the beginning: the number and ".srt" are added to it.
  EXPECT_EQ(ReadFile("dict/part1.srt"), sorted.at("nomik1.srt"));
  // --dict with the index named after it.
  WriteFile("my.dic", ReadFile(kSample + "/nomik"));
  WriteFile("my.dic.zri", ReadFile(kSample + "/nomik.zri"));
  r = RunProgram(Argv({"--dict", "my.dic", "d"}), "");
  EXPECT_EQ(r.status, 0) << r.err;
  // The output keeps its usual name although the dictionary has another.
  EXPECT_EQ(ReadFile("nomik.dup"), MenuOutputs("d").at("nomik.dup"));
  // razerara-index names the index the same way.
  unlink("my.dic.zri");
  // The copied index was removed just before, so the file compared next can only be the one built
  // here. It must match the sample's index byte for byte.
  ASSERT_EQ(RunProgram({kRazeraraIndex, "my.dic"}, "").status, 0);
  EXPECT_EQ(ReadFile("my.dic.zri"), ReadFile(kSample + "/nomik.zri"));
}

// The console lines name the files a command line gave (-o, --dict,
// --wnndict); the menu's name its own.
TEST(CommandLine, ConsoleLinesNameTheFilesUsed) {
  ScratchDir dir;
  // All rows share this folder: the default inputs serve those that name only an output, the my.*
  // copies those that name their inputs.
  CopySample(".");
  WriteFile("my.dic", ReadFile(kSample + "/nomik"));
  WriteFile("my.dic.zri", ReadFile(kSample + "/nomik.zri"));
  WriteFile("my.wnn", ReadFile(kSample + "/wnndict"));
  const struct {
    std::vector<std::string> args;
    std::string line;
  } rows[] = {
      {{"-o", "adds.txt", "m"}, "\n Creating: adds.txt \n"},
      {{"-o", "-", "m"}, "\n Creating: standard output \n"},
      {{"-o", "list.txt", "p"}, "Generating Alpha order print file (list.txt).\n"},
      {{"-o", "list.txt", "print", "--order", "kana"}, "Generating Kana order print file (list.txt).\n"},
      {{"-o", "pairs.txt", "d"}, "\n Duplicate entry generation on file: pairs.txt (may take a while ....)\n"},
      {{"-o", "kana.txt", "h"}, "\n Duplicate kana entry generation on file: kana.txt (may take a while ....)\n"},
      {{"--dict", "my.dic", "c"}, "Scanning my.dic\n"},
      {{"--dict", "my.dic", "--wnndict", "my.wnn", "k"}, "Scanning my.wnn\n"},
      {{"--dict", "my.dic", "--wnndict", "my.wnn", "k"}, "Scanning my.dic\n"},
  };
  for (const auto& row : rows) {
    const RunResult r = RunProgram(Argv(row.args), "");
    EXPECT_EQ(r.status, 0) << r.err;
    // The line is searched for within stderr, as a run prints others around it. The two rows with
    // the same arguments each look for one of the two files that the command scans.
    EXPECT_NE(r.err.find(row.line), std::string::npos) << row.line << " in:\n" << r.err;
  }
  // Without arguments the same console lines go to standard output, so they are looked for in out
  // instead of err.
  const RunResult menu = RunProgram({kRazerara}, "m");
  EXPECT_NE(menu.out.find("\n Creating: mydict.add \n"), std::string::npos);
}

TEST(CommandLine, ExitStatusesAndMessages) {
  ScratchDir dir;
  CopySample(".");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_first_line;  // "" for none; the first line of stderr otherwise
  } cases[] = {
      {{"--help"}, 0, ""},
      {{"-h"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"bogus"}, 2, "razerara: 'bogus' is not a command"},
      {{"--bogus", "d"}, 2, "razerara: unknown option --bogus"},
      {{"print", "--bogus"}, 2, "razerara: unknown option --bogus"},
      {{"print", "extra"}, 2, "razerara: print takes no argument 'extra'"},
      {{"dup"}, 2, "razerara: 'dup' is not a command; did you mean 'duplicates' or 'duplicate-kana'?"},
      {{"lookup"}, 2, "razerara: lookup needs a WORD"},
      {{"check", "--max", "0"}, 2, "razerara: --max takes a whole number from 1 to 2147483647, not '0'"},
      {{}, 0, ""},  // no arguments: the menu, which reads end of input
      {{"-q"}, 2, "razerara: no command given"},
      {{"print", "--order", "sideways"}, 2, "razerara: --order takes 'alpha' or 'kana', not 'sideways'"},
      {{"sort"}, 2, "razerara: sort needs --lines N (the lines of each file), or -o - for one stream"},
      {{"sort", "--lines", "0"}, 2, ""},
      {{"sort", "--lines", "2147483648"}, 2, ""},
      {{"sort", "--lines", "x"}, 2, "razerara: --lines takes a whole number from 1 to 2147483647, not 'x'"},
      {{"-q", "--dict", "nope", "d"}, 1, "razerara: nope: cannot open: No such file or directory"},
      {{"-q", "--wnndict", "nowhere", "k"}, 1, "razerara: nowhere: cannot open: No such file or directory"},
      {{"-q", "--index", "none.zri", "p"}, 1,
       "razerara: none.zri: cannot open: No such file or directory (run razerara-index nomik none.zri)"},
      {{"prnit"}, 2, "razerara: 'prnit' is not a command; did you mean 'print'?"},
      {{"-q", "dupliactes"}, 2, "razerara: 'dupliactes' is not a command; did you mean 'duplicates'?"},
      {{"lokup", "x"}, 2, "razerara: 'lokup' is not a command; did you mean 'lookup'?"},
      {{"-q", "-C", "no-such-dir", "d"}, 1, "razerara: no-such-dir: cannot change to: No such file or directory"},
  };
  for (const Case& c : cases) {
    RunResult r = RunProgram(Argv(c.args), "");
    const std::string joined = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << joined << ": " << r.err;
    // Rows with an empty text are not compared here. For the sort counts 0 and 2147483648, one
    // below and one above the allowed range, the status and the closing hint are what is checked.
    if (!c.err_first_line.empty()) {
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err_first_line) << joined;
    }
    if (c.status == 2) {  // one line, and where to read more
      // Everything after the first newline must be the hint, so a second line of explanation would
      // fail. With no newline at all, find() gives npos, npos + 1 wraps to 0, and the whole text
      // is compared.
      EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "Try 'razerara --help' for more information.\n") << joined;
    }
  }
  RunResult r = RunProgram(Argv({"--help"}), "");
  // Only the presence of each word is checked; a new command or option has to be added to this
  // list to be covered.
  for (const char* word : {"missing-from-wnn", "print", "sort", "duplicates", "duplicate-kana", "count-chars",
                           "missing-kanji", "--order", "--tabs", "--lines", "-C", "--dict", "--index", "--wnndict",
                           "--utf8", "--line-numbers", "--quiet", "--trace", "--version"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  // Nine characters are the name and the space; the version after them is left open.
  EXPECT_EQ(RunProgram(Argv({"--version"}), "").out.substr(0, 9), "razerara ");
  // A stale index through the command line: the check's message, status 1.
  WriteFile("nomik", ReadFile("nomik") + "x /y/\n");
  // The dictionary has grown by 6 bytes while the index still records the old length, which is how
  // the mismatch is noticed.
  r = RunProgram(Argv({"-q", "d"}), "");
  EXPECT_EQ(r.status, 1);
  // The first 39 characters end inside "dictionary", before the byte counts, which depend on the
  // sample.
  EXPECT_EQ(r.err.substr(0, 39), "razerara: nomik.zri was made for a dict");
  // This holds only because no row above completes a duplicates run in the same folder; one that
  // did would leave the file behind.
  EXPECT_FALSE(FileExists("nomik.dup"));
}

TEST(CommandLine, HelpToAFullDiskFails) {
  // Every write to /dev/full fails for lack of space. The help may stay in the output buffer until
  // the end, so the loss can come to light as late as the last flush. The quotes keep a path with
  // spaces in one piece.
  const std::string cmd = std::string("'") + kRazerara + "' --help >/dev/full 2>/dev/null";
  const int ws = system(cmd.c_str());
  // The shell passes on the status of the command it ran, so this is the program's own.
  EXPECT_EQ(WEXITSTATUS(ws), 1);
}

}  // namespace

namespace {

// "razerara -C DIR" with no command is the menu, run in DIR.
TEST(CommandLine, DirectoryAloneStartsTheMenuThere) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("work", 0700), 0);
  // The key c needs the dictionary alone, so neither an index nor a wnndict is made.
  WriteFile("work/nomik", "cat /neko/\n");
  RunResult r = RunProgram({kRazerara, "-C", "work"}, "c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(kMenu)) << r.out;
  // The output lies in work as well: the folder is changed before the menu opens its files.
  EXPECT_TRUE(FileExists("work/nomik.kjc"));
  r = RunProgram({kRazerara, "-C", "nowhere"}, "c");
  EXPECT_EQ(r.status, 1);
  // The menu would have followed, but the error has the command line's form, with the program's
  // name in front.
  EXPECT_EQ(r.err, "razerara: nowhere: cannot change to: No such file or directory\n");
}

}  // namespace

namespace {

// Where the menu keeps its fixed text, the command line names the files
// and says what to do.
TEST(CommandLine, AnEntryOutsideTheTextNamedWithTheFiles) {
  // The text is 11 bytes long and entry 0 says 11, so the length check passes. Entry 1 points at
  // the first byte; entry 2, at 200, is the only one outside the text.
  ScratchDir dir;
  WriteFile("my.dic", "cat /neko/\n");
  WriteFile("my.dic.zri", Entries({11, 1, 200}));
  const RunResult r = RunProgram({kRazerara, "-q", "--dict", "my.dic", "print", "-o", "-"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: my.dic.zri does not fit my.dic: entry 2 points outside the dictionary! Rebuild it with "
                   "razerara-index my.dic.\n");
  // The same bytes under the default names, now run through the menu, so the two messages differ
  // only by the way the program was started.
  WriteFile("nomik", "cat /neko/\n");
  WriteFile("nomik.zri", Entries({11, 1, 200}));
  EXPECT_EQ(RunTool("p0n").err, "Index entry 2 points outside the dictionary! \n") << "the menu's own text";
}

}  // namespace

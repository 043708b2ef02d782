// The frame the three programs share with their users: every command's
// --help, a usage error in one line with where to read more, and
// --name=value for an option's value.
#include "helpers.h"

namespace {

// Each row is run with --help appended and must succeed, print something on standard output and
// leave standard error empty. The help text itself is not compared, so rewording it breaks nothing
// here.
TEST(ToolFrame, EveryCommandHasItsHelp) {
  ScratchDir dir;
  // A row is the start of an argument list: the program, then its command. kRazeraraIndex stands
  // alone because it takes files directly, without a command word.
  const std::vector<std::vector<std::string>> commands = {
      {kRazerara, "print"},          {kRazerara, "sort"},          {kRazerara, "duplicates"},
      {kRazerara, "duplicate-kana"}, {kRazerara, "count-chars"},   {kRazerara, "missing-kanji"},
      {kRazerara, "missing-from-wnn"}, {kRazerara, "check"},       {kRazerara, "lookup"},
      {kRazeraraIndex},              {kRazeraraWnndict, "from-wnn"}, {kRazeraraWnndict, "from-skk"},
      {kRazeraraWnndict, "to-wnn"},  {kRazeraraWnndict, "to-skk"},  {kRazeraraWnndict, "sort"},
      {kRazeraraWnndict, "check"},   {kRazerara, "diff"},          {kRazerara, "merge"},
      {kRazerara, "merge-file"},     {kRazerara, "export"},        {kRazeraraWnndict, "to-mozc"},
      {kRazeraraWnndict, "to-mozc-db"}, {kRazeraraWnndict, "to-anthy"}};
  // Taken by value, since the table is const and --help is appended to the copy.
  for (std::vector<std::string> argv : commands) {
    argv.push_back("--help");
    const RunResult r = RunProgram(argv, "");
    // argv[1] exists for the one-element row too: by now it holds --help.
    EXPECT_EQ(r.status, 0) << argv[0] << " " << argv[1] << ": " << r.err;
    EXPECT_NE(r.out, "") << "the help on standard output";
    EXPECT_EQ(r.err, "") << argv[0] << " " << argv[1];
  }
}

// Bad arguments end with status 2, apart from the 1 that other tests expect of a run that fails.
// The test creates none of the files it names, so a message about a missing file would show that
// the arguments were checked too late.
TEST(ToolFrame, UsageErrorsAreOneLineAndAHint) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> argv;
    // All of standard error, both lines with their newlines; it is compared whole, so an extra
    // warning fails the case.
    std::string err;
  } cases[] = {
      {{kRazeraraIndex, "--nope"}, "razerara-index: unknown option --nope\nTry 'razerara-index --help' for more information.\n"},
      {{kRazeraraIndex, "a", "b", "c"}, "razerara-index: too many files\nTry 'razerara-index --help' for more information.\n"},
      {{kRazeraraIndex, "--all-words=yes"},
       "razerara-index: --all-words takes no value\nTry 'razerara-index --help' for more information.\n"},
      {{kRazeraraWnndict, "sort", "in"},
       "razerara-wnndict: sort takes IN and OUT\nTry 'razerara-wnndict --help' for more information.\n"},
      {{kRazeraraWnndict, "nope"},
       "razerara-wnndict: 'nope' is not a command\nTry 'razerara-wnndict --help' for more information.\n"},
      {{kRazeraraWnndict, "srot", "a", "b"},
       "razerara-wnndict: 'srot' is not a command; did you mean 'sort'?\nTry 'razerara-wnndict --help' for more "
       "information.\n"},
      {{kRazeraraWnndict}, "razerara-wnndict: no command given\nTry 'razerara-wnndict --help' for more information.\n"},
      {{kRazeraraWnndict, "to-wnn", "--hinsi"},
       "razerara-wnndict: --hinsi needs a value\nTry 'razerara-wnndict --help' for more information.\n"},
      {{kRazerara, "print", "--tabs=yes"}, "razerara: --tabs takes no value\nTry 'razerara --help' for more information.\n"},
      {{kRazerara, "--utf8=no", "print"}, "razerara: --utf8 takes no value\nTry 'razerara --help' for more information.\n"},
      {{kRazerara, "print", "--order"}, "razerara: --order needs a value\nTry 'razerara --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunProgram(c.argv, "");
    EXPECT_EQ(r.status, 2) << c.argv[1];
    EXPECT_EQ(r.err, c.err);
  }
}

// An option's value given as --name=value is the value given after it.
TEST(ToolFrame, ValuesAfterAnEqualsSign) {
  ScratchDir dir;
  WriteFile("nomik", "cat /neko/\n");
  // If the joined form were taken for an unknown option, this run would end with status 2, like
  // --nope above.
  RunResult r = RunProgram({kRazeraraIndex, "--input-encoding=euc-jp", "nomik", "a.zri"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  // A second output name keeps the first result for the comparison.
  r = RunProgram({kRazeraraIndex, "--input-encoding", "euc-jp", "nomik", "b.zri"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("a.zri"), ReadFile("b.zri"));
}

}  // namespace

namespace {

// After "--" every argument is a file, one that begins with "-" too.
TEST(ToolFrame, FilesAfterTwoDashes) {
  ScratchDir dir;
  WriteFile("-dict", "cat /neko/\n");
  // Input and output both begin with a dash, so "--" has to cover every argument after it, not
  // just the next.
  RunResult r = RunProgram({kRazeraraIndex, "--", "-dict", "-dict.zri"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(FileExists("-dict.zri"));
  // The file -dict still exists here, so the refusal comes from the name's form, not from a
  // missing input.
  r = RunProgram({kRazeraraIndex, "-dict"}, "");
  EXPECT_EQ(r.status, 2) << "an option without --";
}

}  // namespace

// diff: a table of edits of a small dictionary and what diff says of each,
// the exit status included, the encodings and line ends of either side.
#include "helpers.h"

namespace {

// The dictionary every edit starts from (UTF-8 here, EUC-JP on disk).
const std::string kOld =
    "# header line\n"
    "山 [やま] /mountain/hill/\n"
    "川 [かわ] /river/\n"
    "生 [せい] /life/\n"
    "生 [せい] /birth/\n"
    "空 [そら] /sky/\n"
    "海 [うみ] /sea/\n";

// Each row spells out the whole edited dictionary, so it must repeat every line of kOld it leaves
// alone; a forgotten line would be reported as removed.
struct Case {
  const char* name;
  // UTF-8 like kOld; the loop converts it to EUC-JP before it reaches the disk.
  std::string new_text;
  std::vector<std::string> options;
  // 0 when nothing differs, 1 when something does. A line that only moved leaves it at 0, even
  // when --moves lists it.
  int status;
  // Compared whole, so the order of the report lines counts too.
  std::string out;
};

// Runs diff with --utf8, so the report can be compared with the UTF-8 literals here whatever the
// encoding of the two files. The options go after the subcommand and before the two names, old
// first.
RunResult Diff(const std::string& old_file, const std::string& new_file, std::vector<std::string> options) {
  std::vector<std::string> argv = {kRazerara, "--utf8", "diff"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(old_file);
  argv.push_back(new_file);
  return RunProgram(argv, "");
}

TEST(Diff, EditsAndWhatIsSaidOfThem) {
  // Headword and reading together form the key: changing either gives a "-" and a "+" line, while
  // a gloss edit under the same key gives one "~" line. A line that comes or goes under a key both
  // sides have is marked "~+" or "~-". In the summary row 新語 is added, 川 removed and 山 loses
  // /hill/, while 海 and 空 change places, which counts as one move: "1 added, 1 removed, 1 changed;
  // 1 moved".
  const Case cases[] = {
      {"the same", kOld, {}, 0, ""},
      {"an entry added",
       "# header line\n山 [やま] /mountain/hill/\n川 [かわ] /river/\n新語 [しんご] /new word/\n生 [せい] /life/\n"
       "生 [せい] /birth/\n空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "+ 新語 [しんご] /new word/\n"},
      {"an entry removed",
       "# header line\n山 [やま] /mountain/hill/\n生 [せい] /life/\n生 [せい] /birth/\n空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "- 川 [かわ] /river/\n"},
      {"a gloss added",
       "# header line\n山 [やま] /mountain/hill/peak/\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n"
       "空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "~ 山 [やま] +/peak/\n"},
      {"a gloss removed",
       "# header line\n山 [やま] /hill/\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n空 [そら] /sky/\n"
       "海 [うみ] /sea/\n",
       {}, 1, "~ 山 [やま] -/mountain/\n"},
      {"glosses reordered",
       "# header line\n山 [やま] /hill/mountain/\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n"
       "空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "~ 山 [やま] reordered /hill/mountain/\n"},
      {"a reading changed",
       "# header line\n山 [さん] /mountain/hill/\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n"
       "空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "- 山 [やま] /mountain/hill/\n+ 山 [さん] /mountain/hill/\n"},
      {"a headword changed",
       "# header line\n山 [やま] /mountain/hill/\n河 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n"
       "空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "- 川 [かわ] /river/\n+ 河 [かわ] /river/\n"},
      {"a line moved: no difference",
       "# header line\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n空 [そら] /sky/\n山 [やま] /mountain/hill/\n"
       "海 [うみ] /sea/\n",
       {}, 0, ""},
      {"a line moved, listed",
       "# header line\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n空 [そら] /sky/\n山 [やま] /mountain/hill/\n"
       "海 [うみ] /sea/\n",
       {"--moves"}, 0, "> 山 [やま] /mountain/hill/\n"},
      {"a sense line added under a repeated key",
       "# header line\n山 [やま] /mountain/hill/\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n生 [せい] /raw/\n"
       "空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "~+ 生 [せい] /raw/\n"},
      {"one sense of a repeated key changed",
       "# header line\n山 [やま] /mountain/hill/\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/origin/\n"
       "空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "~ 生 [せい] +/origin/\n"},
      {"the same glosses written otherwise",
       "# header line\n山 [やま]  /mountain/hill/\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n"
       "空 [そら] /sky/\n海 [うみ] /sea/\n",
       {}, 1, "~- 山 [やま] /mountain/hill/\n~+ 山 [やま]  /mountain/hill/\n"},
      {"the summary",
       "# header line\n山 [やま] /mountain/\n生 [せい] /life/\n生 [せい] /birth/\n新語 [しんご] /new word/\n"
       "海 [うみ] /sea/\n空 [そら] /sky/\n",
       {"--stat"}, 1, "1 added, 1 removed, 1 changed; 1 moved\n"},
      {"JSON lines",
       "# header line\n山 [やま] /mountain/peak/\n川 [かわ] /river/\n生 [せい] /life/\n生 [せい] /birth/\n空 [そら] /sky/\n",
       {"--format", "json"}, 1,
       "{\"change\":\"changed\",\"key\":\"山 [やま]\",\"added\":[\"peak\"],\"removed\":[\"hill\"],\"reordered\":false,"
       "\"lines_added\":[],\"lines_removed\":[]}\n"
       "{\"change\":\"removed\",\"key\":\"海 [うみ]\",\"lines\":[\"海 [うみ] /sea/\"]}\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // Both sides are EUC-JP here; mixed encodings have their own test below.
    WriteFile("old", Euc(kOld));
    WriteFile("new", Euc(c.new_text));
    const RunResult r = Diff("old", "new", c.options);
    // The name tells which row failed, since all rows share these two checks.
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// CR LF against LF, and UTF-8 against EUC-JP, are the same text.
TEST(Diff, LineEndsAndEncodingsAreNoDifference) {
  ScratchDir dir;
  WriteFile("old", Euc(kOld));
  std::string crlf;
  // Going byte by byte is sound because both bytes of a two-byte EUC-JP character have the high
  // bit set, so a '\n' byte is always a real line end.
  for (char c : Euc(kOld)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteFile("crlf", crlf);
  WriteFile("utf8", kOld);
  // Each file differs from "old" in one respect only, so a failure points at either line ends or
  // encoding.
  for (const char* other : {"crlf", "utf8"}) {
    const RunResult r = Diff("old", other, {});
    EXPECT_EQ(r.status, 0) << other << ": " << r.err;
    EXPECT_EQ(r.out, "") << other;
  }
  // A UTF-8 side with an edit: the report in UTF-8 all the same.
  WriteFile("utf8", kOld + "雪 [ゆき] /snow/\n");
  // Only the appended line may show up; the lines before it still match across the two encodings.
  const RunResult r = Diff("old", "utf8", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "+ 雪 [ゆき] /snow/\n");
}

// Trouble is status 2, as diff(1) has it.
TEST(Diff, TroubleIsStatusTwo) {
  ScratchDir dir;
  WriteFile("old", Euc(kOld));
  // No file named "missing" is written, so the second name fails to open.
  RunResult r = Diff("old", "missing", {});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "razerara: missing: cannot open: No such file or directory\n");
  // Called directly because Diff() always passes two names, and here NEW has to be absent.
  r = RunProgram({kRazerara, "diff", "old"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "razerara: diff takes OLD and NEW\nTry 'razerara --help' for more information.\n");
}

}  // namespace

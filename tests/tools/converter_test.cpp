// razerara-wnndict: Wnn and SKK dictionaries into wnndict, mydict.add into Wnn.
#include <sys/stat.h>
#include <sys/wait.h>

#include "helpers.h"

namespace {

RunResult Convert(std::vector<std::string> args, const std::string& input_euc) {
  WriteFile("in", input_euc);
  args.insert(args.begin(), kRazeraraWnndict);
  args.push_back("in");
  args.push_back("out");
  return RunProgram(args, "");
}

TEST(FromWnn, RecordsByReadingSortedAsTheMergeReadsThem) {
  ScratchDir dir;
  const std::string wnn = Euc(
      "\\comment a test dictionary\n"
      "\\total 7\n"
      "\\hinsi\n"
      "/|名詞\n"
      "名詞:記号\n"
      "\n"
      "かんじ\t漢字\t名詞\t10\n"
      "あい 愛 名詞 5 comment words\n"
      "かんじ   感じ\t名詞 3\n"
      "かんじ\t漢字\t名詞\t1\n"
      "\n"
      "アイ\tアイ\t名詞\t0\n"
      "あ\t亜\t名詞\t-1\r\n"
      "ひと\t人\\040\\々\t名詞\t-\n"
      "ばっく\t\\\\\t記号\t0\n");
  RunResult r = Convert({"from-wnn"}, wnn);
  ASSERT_EQ(r.status, 0) << r.err;
  // Katakana sorts with hiragana; equal readings keep the order first seen.
  EXPECT_EQ(ReadFile("out"), Euc("あ /亜/\n"
                                 "あい /愛/\n"
                                 "アイ /アイ/\n"
                                 "かんじ /漢字/感じ/\n"
                                 "ばっく /\\/\n"
                                 "ひと /人 々/\n"));
}

TEST(FromWnn, Errors) {
  ScratchDir dir;
  RunResult r = Convert({"from-wnn"}, Euc("\\total 1\nかんじ 漢字\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: in:2: entry line needs a reading, a word, a part of speech and a frequency\n");
  r = Convert({"from-wnn"}, Euc("かんじ 漢字 名詞 many\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: in:1: frequency is not a number\n");
  r = Convert({"from-wnn"}, Euc("かんじ 漢/字 名詞 1\nかな 仮名 名詞 1\nか\\040\\な 仮 名詞 1\nき 木\\01\\ 名詞 1\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "razerara-wnndict: in: 3 entries skipped: a reading or form that wnndict cannot hold (a slash, "
                   "blank or control byte)\n");
  EXPECT_EQ(ReadFile("out"), Euc("かな /仮名/\n"));
  r = Convert({"from-wnn"}, Euc("かな ") + std::string(1030, 'x') + Euc(" 名詞 1\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: in:1: line longer than 1023 bytes\n");
  r = RunProgram({kRazeraraWnndict, "from-wnn", "missing", "out"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: missing: cannot open: No such file or directory\n");
  WriteFile("in", "");
  r = RunProgram({kRazeraraWnndict, "from-wnn", "in", "no/dir/out"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: no/dir/out: cannot create: No such file or directory\n");
  r = RunProgram({kRazeraraWnndict, "sideways", "in", "out"}, "");
  EXPECT_EQ(r.status, 2) << "a usage error";
  ASSERT_EQ(mkdir("folder", 0700), 0);
  r = RunProgram({kRazeraraWnndict, "from-wnn", "folder", "out2"}, "");
  EXPECT_EQ(r.status, 1) << "a folder is no dictionary";
  EXPECT_EQ(r.err, "razerara-wnndict: folder: cannot read: Is a directory\n");
  EXPECT_FALSE(FileExists("out2"));
  r = RunProgram({kRazeraraWnndict, "--help"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: razerara-wnndict"), std::string::npos);
}

TEST(FromSkk, CandidatesWithoutAnnotationsOkuriAriLeftOut) {
  ScratchDir dir;
  const std::string skk = Euc(
      ";; -*- mode: fundamental; coding: euc-jp -*-\n"
      ";; okuri-ari entries.\n"
      "かk /書/掛;hang/\n"
      ";; okuri-nasi entries.\n"
      "かんじ /漢字/感じ;feeling/幹事/\n"
      "あい /愛/藍;indigo/愛/\n");
  RunResult r = Convert({"from-skk"}, skk);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out"), Euc("あい /愛/藍/\nかんじ /漢字/感じ/幹事/\n"));
  r = Convert({"from-skk"}, Euc("かんじ\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: in:1: entry line needs a reading, a blank and /candidates/\n");
}

// What SKK fills in or joins to other words, which Wnn would offer as it
// stands, is skipped and counted by reason: numeric templates ("#" in the
// reading), prefixes and suffixes (">" before or after it), and a
// candidate with a blank.
TEST(FromSkk, TemplatesAffixesAndBlanksLeftOut) {
  ScratchDir dir;
  const std::string skk = Euc(
      ";; okuri-nasi entries.\n"
      "#ぺーじ /#1ページ/#0頁/\n"
      "だい#かい /第#1回/\n"
      ">れい /例/\n"
      "ぶん> /文/\n"
      "だい /第 #0 回/台/\n"
      "れい /例/\n");
  const RunResult r = Convert({"from-skk"}, skk);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out"), Euc("だい /台/\nれい /例/\n"));
  EXPECT_EQ(r.err,
            "razerara-wnndict: in: 1 entry skipped: a reading or candidate that wnndict cannot hold (a slash, blank "
            "or control byte)\n"
            "razerara-wnndict: in: 2 entries skipped: a numeric template (# in the reading), which Wnn would offer "
            "as it stands\n"
            "razerara-wnndict: in: 2 entries skipped: a prefix or suffix (> before or after the reading), which Wnn "
            "would offer as it stands\n");
}

// (concat "...") escapes of control characters mean them: a candidate
// that then holds one is skipped, counted; a CR alone ends a line.
TEST(FromSkk, EscapesOfControlCharactersAndLoneCarriageReturns) {
  ScratchDir dir;
  const std::string skk = Euc(
      ";; okuri-nasi entries.\n"
      "あ /(concat \"x\\ny\")/(concat \"a\\tb\")/(concat \"c\\\"d\")/\r"
      "い /胃/\r\n"
      "う /卯/\n");
  const RunResult r = Convert({"from-skk"}, skk);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out"), Euc("あ /c\"d/\nい /胃/\nう /卯/\n"));
  EXPECT_EQ(r.err,
            "razerara-wnndict: in: 2 entries skipped: a reading or candidate that wnndict cannot hold (a slash, blank "
            "or control byte)\n");
}

// A part-of-speech table of our own, in hinsi.data's shape.
void WriteHinsiTable() { WriteFile("hinsi.data", Euc(";; parts of speech\n/|名詞/\n@\n名詞\n固有名詞\t;proper\n人名&地名$人名:地名\n")); }

TEST(ToWnn, EntryLinesWithPartOfSpeechAndFrequency) {
  ScratchDir dir;
  WriteHinsiTable();
  RunResult r = Convert({"to-wnn", "--hinsi-data", "hinsi.data"},
                        Euc("あい /愛/\r\nかな /仮 名/\r\nばっく /\\/\r\nあい /愛/\r\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("out"), Euc("\\comment\trazerara-wnndict\n"
                                 "\\total\t0\n"
                                 "あい\t愛\t名詞\t0\n"
                                 "かな\t仮\\040\\名\t名詞\t0\n"
                                 "ばっく\t\\\\\t名詞\t0\n"))
      << "each pair once";
  r = Convert({"to-wnn", "--hinsi-data", "hinsi.data", "--hinsi", Euc("固有名詞"), "--freq", "7"},
              Euc("あい /愛/藍/\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out"), Euc("\\comment\trazerara-wnndict\n\\total\t14\nあい\t愛\t固有名詞\t7\nあい\t藍\t固有名詞\t7\n"))
      << "the total is the sum of the frequencies";
  r = Convert({"to-wnn", "--hinsi-data", "hinsi.data", "--hinsi", Euc("人名&地名"), "--freq", "-1"}, Euc("あい /愛/\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  r = Convert({"to-wnn", "--hinsi-data", "hinsi.data", "--hinsi", Euc("ふめい")}, Euc("あい /愛/\n"));
  EXPECT_EQ(r.status, 2) << "an unknown part of speech";
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "razerara-wnndict: --hinsi " + Euc("ふめい") + " is no part of speech of hinsi.data");
  // In a UTF-8 locale the name is taken in UTF-8 (and an EUC-JP one still
  // as it is), and named in messages as it was given.
  r = RunProgram({"/usr/bin/env", "LC_ALL=C.UTF-8", kRazeraraWnndict, "to-wnn", "--hinsi-data", "hinsi.data", "--hinsi",
                  "固有名詞", "in", "out"},
                 "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile("out").find(Euc("\t固有名詞\t")), std::string::npos) << ReadFile("out");
  r = RunProgram({"/usr/bin/env", "LC_ALL=C.UTF-8", kRazeraraWnndict, "to-wnn", "--hinsi-data", "hinsi.data", "--hinsi",
                  Euc("固有名詞"), "in", "out"},
                 "");
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunProgram({"/usr/bin/env", "LC_ALL=C.UTF-8", kRazeraraWnndict, "to-wnn", "--hinsi-data", "hinsi.data", "--hinsi",
                  "ふめい", "in", "out"},
                 "");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "razerara-wnndict: --hinsi ふめい is no part of speech of hinsi.data");
  // A form longer than atod takes of a word (its escapes counted), and an
  // entry longer than it reads of a line: refused, named, nothing written.
  const struct {
    std::string line, err;
  } too_long[] = {
      {Euc("あい /") + "a" + std::string(300, ' ') + "b/\n",
       "razerara-wnndict: the form /a" + std::string(300, ' ') + "b/ of " + Euc("あい") +
           " is longer than the 255 bytes atod takes of a word\n"},
      {Euc("あ /") + std::string(256, 'x') + "/\n",
       "razerara-wnndict: the form /" + std::string(256, 'x') + "/ of " + Euc("あ") +
           " is longer than the 255 bytes atod takes of a word\n"},
      {"", ""},  // a reading of 600 kana: the line is too long
  };
  std::string long_reading;
  for (int i = 0; i < 600; ++i) long_reading += Euc("あ");
  for (const auto& c : too_long) {
    unlink("out");
    const std::string line = c.err.empty() ? long_reading + " /x/\n" : c.line;
    r = Convert({"to-wnn", "--hinsi-data", "hinsi.data"}, line);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err.empty() ? "razerara-wnndict: the entry " + long_reading +
                                         " /x/ is longer than the 1023 bytes atod reads of a line\n"
                                   : c.err);
    EXPECT_FALSE(FileExists("out"));
  }
  // A form of 255 bytes is taken.
  r = Convert({"to-wnn", "--hinsi-data", "hinsi.data"}, Euc("あ /") + std::string(255, 'x') + "/\n");
  EXPECT_EQ(r.status, 0) << r.err;
  r = Convert({"to-wnn", "--hinsi-data", "nowhere"}, Euc("あい /愛/\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: nowhere: cannot open: No such file or directory\n");
  r = Convert({"to-wnn", "--hinsi-data", "hinsi.data"}, Euc("あい /愛/\nこわれた\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: in:2: line is not \"reading /form/\"\n");
  for (const char* freq : {"x", "99999999999", "7x", "", "-2", "2064"}) {
    r = Convert({"to-wnn", "--freq", freq}, "");
    EXPECT_EQ(r.status, 2) << freq;
    EXPECT_EQ(r.err.substr(0, 45), "razerara-wnndict: --freq takes a whole number") << freq;
  }
}

// --help and --version whose output cannot be written fail, as any
// output that is lost must.
TEST(CompanionTools, HelpToAFullDiskFails) {
  for (const char* tool : {kRazeraraIndex, kRazeraraWnndict}) {
    for (const char* option : {"--help", "--version"}) {
      const std::string cmd = std::string("'") + tool + "' " + option + " >/dev/full 2>/dev/null";
      const int ws = system(cmd.c_str());
      ASSERT_TRUE(WIFEXITED(ws)) << cmd;
      EXPECT_EQ(WEXITSTATUS(ws), 1) << cmd;
    }
  }
}

TEST(ToWnn, RoundTripThroughWnnFormat) {
  ScratchDir dir;
  const std::string mydict = Euc("あい /愛/\r\nあい /藍/\r\nかな /仮 名/\r\nてん /\\x/\r\n");
  WriteHinsiTable();
  ASSERT_EQ(Convert({"to-wnn", "--hinsi-data", "hinsi.data"}, mydict).status, 0);
  RunResult r = RunProgram({kRazeraraWnndict, "from-wnn", "out", "wnndict"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("wnndict"), Euc("あい /愛/藍/\nかな /仮 名/\nてん /\\x/\n"));
}

}  // namespace

namespace {

// sort puts wnndict in the order razerara's merge reads, check says so, and
// razerara's key m takes the sorted file.
TEST(SortAndCheck, SortedFileIsTakenByTheMerge) {
  ScratchDir dir;
  const std::string unsorted = Euc("あい /愛/\nかんじ /漢字/\nイヌ /犬/\nかんじ /感じ/漢字/\nねこ /猫/\n");
  WriteFile("wnndict.raw", unsorted);
  RunResult r = RunProgram({kRazeraraWnndict, "check", "wnndict.raw"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "wnndict.raw:3: error: not sorted by reading\n");
  r = RunProgram({kRazeraraWnndict, "sort", "wnndict.raw", "wnndict"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("wnndict"), Euc("あい /愛/\nイヌ /犬/\nかんじ /漢字/感じ/\nねこ /猫/\n"));
  r = RunProgram({kRazeraraWnndict, "check", "wnndict"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "sorted\n");
  WriteIndexedDictionary(Euc("猫 [ねこ] /cat/\n犬 [いぬ] /dog/\n愛 [あい] /love/\n"));
  WriteFile("wnndict", unsorted);
  EXPECT_EQ(RunTool("m").status, 1) << "the merge refuses the unsorted file";
  ASSERT_EQ(RunProgram({kRazeraraWnndict, "sort", "wnndict.raw", "wnndict"}, "").status, 0);
  r = RunTool("m");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("mydict.add"), "");
  // A line the merge reads all the same is a warning, not a refusal.
  WriteFile("odd", "no slash here\n");
  r = RunProgram({kRazeraraWnndict, "check", "odd"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "odd:1: warning: reading not in kana (the merge passes it over)\n");
  EXPECT_EQ(r.out, "sorted\n");
}

}  // namespace

namespace {

// Past 65,000 entries atod needs room given with -s: the user is told.
TEST(ToWnn, ManyEntriesBringTheNoteOnAtodsRoom) {
  ScratchDir dir;
  WriteHinsiTable();
  std::string mydict;
  for (int i = 0; i < 65001; ++i) mydict += Euc("よみ /語") + std::to_string(i) + "/\n";
  RunResult r = Convert({"to-wnn", "--hinsi-data", "hinsi.data"}, mydict);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "razerara-wnndict: note: 65001 entries: atod takes about 70000 unless given room with -s 65001, and "
            "Wnn's registration tools take at most 70000 entries at once\n");
  r = Convert({"to-wnn", "--hinsi-data", "hinsi.data"}, mydict.substr(0, mydict.find('\n') + 1));
  EXPECT_EQ(r.err, "") << "no note for a small dictionary";
}

}  // namespace

namespace {

// dtoa's escapes as atod reads them, from a hand-written table: each word
// stands as the form of one entry, and wnndict holds its bytes.
TEST(FromWnn, EscapesReadAsAtodReadsThem) {
  const struct {
    const char* escaped;
    std::string bytes;  // "" for a form wnndict cannot hold
  } cases[] = {
      {"a\\040\\b", "a b"},    // an octal escape, ended by a backslash
      {"a\\040b", "a b"},      // and without one
      {"\\041\\0411", "!!1"},  // at most two digits after the 0
      {"\\\\", "\\"},          // a backslash
      {"\\x", "x"},            // any other byte after a backslash
      {"\\08", "08"},          // a 0 that no octal digit follows
      {"ab\\", "ab"},          // a backslash that ends the word is dropped
      {"\\\x7F", "\x7F"},      // DEL after a backslash
      {"x\\011\\y", ""},       // a tab: no form of wnndict
      {"a\\057b", ""},         // a slash
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    RunResult r = Convert({"from-wnn"}, Euc("かな ") + c.escaped + Euc(" 名詞 1\n"));
    ASSERT_EQ(r.status, 0) << c.escaped << ": " << r.err;
    EXPECT_EQ(ReadFile("out"), c.bytes.empty() ? "" : Euc("かな /") + c.bytes + "/\n") << c.escaped;
  }
}

// And written as dtoa writes them: the same table read the other way.
TEST(ToWnn, EscapesWrittenAsDtoaWritesThem) {
  const struct {
    std::string form;
    const char* escaped;
  } cases[] = {
      {"a b", "a\\040\\b"}, {"x\ty", "x\\011\\y"}, {"\\", "\\\\"}, {"\x7F", "\\\x7F"}, {"!", "!"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteHinsiTable();
    RunResult r = Convert({"to-wnn", "--hinsi-data", "hinsi.data"}, Euc("かな /") + c.form + "/\n");
    ASSERT_EQ(r.status, 0) << c.escaped << ": " << r.err;
    EXPECT_EQ(ReadFile("out"), Euc("\\comment\trazerara-wnndict\n\\total\t0\nかな\t") + c.escaped + Euc("\t名詞\t0\n"));
  }
}

}  // namespace

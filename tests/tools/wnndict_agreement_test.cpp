// Key m, razerara-wnndict check and razerara-wnndict sort read wnndict
// alike: the same lines refused at the same line number, every line key m
// takes taken by sort, and sort's output taken by check and key m; and the
// converters' outputs go through sort, check and key m.
#include <cstdlib>

#include "helpers.h"

namespace {

// A dictionary whose kana run ends after every reading below, so that key
// m's merge reads the whole of wnndict.
void WriteDictionaryReadingAllOfWnndict() {
  WriteIndexedDictionary(Euc("愛 [あい] /love/\n漢 [んんんん] /last/\n"));
}

RunResult Wnndict(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kRazeraraWnndict};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, "");
}

struct Case {
  const char* name;
  std::string wnndict;
  int refused_at;  // the line key m refuses, 0 for a file it takes
};

TEST(WnndictAgreement, KeyMCheckAndSortGiveTheSameVerdicts) {
  const std::string long_forms(3000, 'x');
  const std::vector<Case> cases = {
      {"clean", Euc("あい /愛/\nかな /仮名/\n"), 0},
      {"an ASCII record among the kana", Euc("あい /愛/\nabc /x/\nかな /仮名/\n"), 0},
      {"a leading blank", Euc("あい /愛/\n かな /仮名/\n"), 0},
      {"a reading alone", Euc("あい /愛/\nかき\nかな /仮名/\n"), 0},
      {"a kanji inside the reading", Euc("あい /愛/\nか漢字 /x/\nかな /仮名/\n"), 0},
      {"a slash reading", Euc("/ /／/÷/\n= /≠/\nあい /愛/\n"), 0},
      {"a tab after the reading", Euc("あい\t/愛/\nかな /仮名/\n"), 0},
      {"blanks inside forms and empty lines", Euc("あい /愛 し/\n\n\nかな /仮  名/\n"), 0},
      {"a long line", Euc("あい /") + long_forms + Euc("/\nかな /仮名/\n"), 0},
      {"bytes that are not EUC-JP", Euc("あい /") + "\x80\xff\x8e" + Euc("/\nかな /仮名/\n"), 0},
      {"equal in the first 20 bytes", Euc("あいうえおかきくけこさ /x/\nあいうえおかきくけこあ /y/\n"), 0},
      {"katakana as hiragana", Euc("アイ /愛/\nあい /藍/\nかな /x/\n"), 0},
      {"out of order", Euc("かな /仮名/\nあい /愛/\n"), 2},
      {"out of order past odd lines", Euc("かな /仮名/\nabc /x/\n\nかに\n かき\n"), 5},
      {"katakana out of order", Euc("カナ /仮名/\nあい /愛/\n"), 2},
      {"out of order without a last newline", Euc("かな /仮名/\nあい /愛/"), 2},
      {"out of order with carriage returns", Euc("かな /仮名/\r\nあい /愛/\r\n"), 2},
      {"a reading alone out of order", Euc("かな /仮名/\nあい\n"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteDictionaryReadingAllOfWnndict();
    WriteFile("wnndict", c.wnndict);
    const std::string line = std::to_string(c.refused_at);
    RunResult m = RunTool("m");
    RunResult check = Wnndict({"check", "wnndict"});
    if (c.refused_at != 0) {
      EXPECT_EQ(m.status, 1);
      EXPECT_NE(m.err.find("wnndict is not sorted by reading at line " + line + "!"), std::string::npos) << m.err;
      EXPECT_EQ(check.status, 1);
      // The error first, before the warnings of the odd lines.
      const std::string refusal = "wnndict:" + line + ": error: not sorted by reading\n";
      EXPECT_EQ(check.err.substr(0, refusal.size()), refusal);
    } else {
      EXPECT_EQ(m.status, 0) << m.err;
      EXPECT_EQ(check.status, 0) << check.err;
      EXPECT_EQ(check.out, "sorted\n");
    }
    // sort takes every line key m reads, and what it writes is taken.
    RunResult sorted = Wnndict({"sort", "wnndict", "wnndict.sorted"});
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    check = Wnndict({"check", "wnndict.sorted"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "sorted\n");
    WriteFile("wnndict", ReadFile("wnndict.sorted"));
    m = RunTool("m");
    EXPECT_EQ(m.status, 0) << m.err;
  }
}

// Every form of the input stands in sort's output under its reading; a
// reading with a kanji inside sorts as the merge compares it, marked.
TEST(WnndictAgreement, SortKeepsEveryPair) {
  ScratchDir dir;
  WriteFile("in", Euc("かな /仮名/\n/ /／/÷/\nあい /愛/\nかな /仮名/叶/\nアイ /藍/\nかき\nか漢字 /x/\n"));
  RunResult r = Wnndict({"sort", "in", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "razerara-wnndict: in: 1 line skipped: a reading without a form\n");
  EXPECT_EQ(Utf8(ReadFile("out")), "／ /÷/\nあい /愛/\nアイ /藍/\nか漢字 /x/\nかな /仮名/叶/\n");
}

// What razerara-wnndict check says of the lines that key m reads oddly.
// Many lines of one kind: the kind said once, its count and first lines;
// the error before the warnings, and -q says the error alone.
TEST(WnndictAgreement, WarningsOfAKindAreSaidOnce) {
  ScratchDir dir;
  std::string wnn;
  for (int i = 0; i < 10; ++i) wnn += "abc /x/\n";  // lines 1 .. 10
  wnn += Euc("かき /柿/\nあい /愛/\n");               // line 12 sorts before line 11
  WriteFile("wnndict", wnn);
  RunResult r = Wnndict({"check", "wnndict"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "wnndict:12: error: not sorted by reading\n"
            "wnndict:1: warning: reading not in kana (the merge passes it over) (9 more lines like it: 2, 3, 4, 5, "
            "6, ...)\n");
  r = Wnndict({"check", "-q", "wnndict"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "wnndict:12: error: not sorted by reading\n");
  WriteFile("wnndict", "abc /x/\nabd /y/\n");
  r = Wnndict({"check", "wnndict"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "wnndict:1: warning: reading not in kana (the merge passes it over) (1 more line like it: 2)\n");
  EXPECT_EQ(r.out, "sorted\n");
}

TEST(WnndictAgreement, OddLinesAreWarnings) {
  ScratchDir dir;
  WriteFile("wnndict", Euc("abc /x/\n かき /柿/\nかな\nか漢字 /x/\n\nきく /\n"));
  RunResult r = Wnndict({"check", "wnndict"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "sorted\n");
  EXPECT_EQ(r.err,
            "wnndict:1: warning: reading not in kana (the merge passes it over)\n"
            "wnndict:2: warning: blank or slash before the reading\n"
            "wnndict:3: warning: a reading without forms\n"
            "wnndict:4: warning: kanji inside the reading (the merge passes it over)\n"
            "wnndict:5: warning: empty line\n"
            "wnndict:6: warning: no form after the reading\n");
}

// from-skk of readings that wnndict cannot hold (a slash) leaves them out;
// then sort, check and key m all succeed.
TEST(WnndictAgreement, FromSkkThenSortCheckAndKeyM) {
  ScratchDir dir;
  WriteFile("SKK-JISYO.test", Euc(";; okuri-ari entries.\n"
                                  "かk /書/\n"
                                  ";; okuri-nasi entries.\n"
                                  "/ /／/÷/\n"
                                  "= /≠/\n"
                                  "あい /愛/藍;indigo/\n"
                                  "かんじ /漢字/感じ/(concat \"a\\057b\")/(concat \"c\" \"d\")/\n"));
  RunResult r = Wnndict({"from-skk", "SKK-JISYO.test", "wnndict.raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "razerara-wnndict: SKK-JISYO.test: 3 entries skipped: a reading or candidate that wnndict "
                   "cannot hold (a slash, blank or control byte)\n");
  EXPECT_EQ(Utf8(ReadFile("wnndict.raw")), "= /≠/\nあい /愛/藍/\nかんじ /漢字/感じ/cd/\n");
  ASSERT_EQ(Wnndict({"sort", "wnndict.raw", "wnndict"}).status, 0);
  r = Wnndict({"check", "wnndict"});
  EXPECT_EQ(r.status, 0) << r.err;
  WriteDictionaryReadingAllOfWnndict();
  r = RunTool("m");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Utf8(ReadFile("mydict.add")), "んんんん /漢/\r\n");
}

// The real SKK dictionary, where it is installed (Debian's skkdic).
TEST(WnndictAgreement, RealSkkDictionaryGoesThroughEveryStep) {
  const std::string real = "/usr/share/skk/SKK-JISYO.L";
  if (!FileExists(real)) GTEST_SKIP() << "no " << real << " (Debian's skkdic package)";
  ScratchDir dir;
  RunResult r = Wnndict({"from-skk", real, "wnndict.raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Wnndict({"sort", "wnndict.raw", "wnndict"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Wnndict({"check", "wnndict"});
  ASSERT_EQ(r.status, 0) << r.err;
  WriteDictionaryReadingAllOfWnndict();
  r = RunTool("m");
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

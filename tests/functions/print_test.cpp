// Key p: the print file nomik.prn.
#include <sys/stat.h>

#include "helpers.h"

namespace {

const std::string kOrderPrompt = "\nSpecify Alpha order (0) or Kana order (1)\n Mode: ";
const std::string kTabsPrompt = "\n Are Tabs required? (y/n) ";

// Runs key p with the order and tabs answers; returns nomik.prn.
std::string Print(const std::string& answers, RunResult* result = nullptr) {
  RunResult r = RunOnChosenEntries("p" + answers);
  EXPECT_EQ(r.status, 0) << r.err;
  if (result) *result = r;
  return ReadFile("nomik.prn");
}

TEST(PrintFile, WorkedExample) {
  ScratchDir dir;
  const std::string dict = Euc("漢字 [かんじ] /Chinese characters/kanji/\nかんじ /feeling/\n");
  const uint32_t kanji = PosOf(dict, "kanji/"), reading = PosOf(dict, Euc("かんじ")),
                 line2 = PosOf(dict, Euc("かんじ"), 1);
  WriteDictionary(dict, {kanji, line2, reading});
  EXPECT_EQ(Print("0y"), "kanji\t" + Euc("【漢字】") + " \t" + Euc("（かんじ）") + " \tChinese characters, kanji\r\n");
  EXPECT_EQ(Print("0n"), "kanji" + Euc("【漢字】 （かんじ） ") + "Chinese characters, kanji\r\n");
  EXPECT_EQ(Print("1y"), Euc("かんじ") + " \tfeeling\r\n" +                                          // line start
                             Euc("かんじ") + "\t" + Euc("【漢字】") + "  \tChinese characters, kanji\r\n");  // reading
}

TEST(PrintFile, LineShapes) {
  struct Case {
    const char* name;
    std::string dict;  // UTF-8
    std::string entry;  // UTF-8: the indexed word, first occurrence
    std::string answers;
    std::string line;  // UTF-8, without the line end; empty: nothing written
  } cases[] = {
      {"alpha, line start with reading", "abc [よみ] /x/y/\n", "abc", "0n", "abc （よみ） x, y"},
      {"alpha, line start with reading, tabs", "abc [よみ] /x/y/\n", "abc", "0y", "abc \t（よみ） \tx, y"},
      {"alpha, inside, no reading", "日本 /Japan/\n", "Japan", "0n", "Japan【日本】 Japan"},
      {"alpha, inside, no reading, tabs", "日本 /Japan/\n", "Japan", "0y", "Japan\t【日本】 \tJapan"},
      {"alpha, line start, no reading", "word /a gloss/\n", "word", "0n", "word a gloss"},
      {"kana headword, no reading", "パン /bread/\n", "パン", "1n", "パン bread"},
      {"kana headword with a kanji", "お茶 [おちゃ] /tea/\n", "お茶", "1n", ""},
      {"kanji-kana headword, its reading", "お茶 [おちゃ] /tea/\n", "おちゃ", "1n", ""},
      {"kanji-kana headword in alpha order", "お茶 [おちゃ] /tea/\n", "tea", "0n", "tea【お茶】 （おちゃ） tea"},
      {"long-vowel mark is kana", "コーヒー /coffee/\n", "コーヒー", "1n", "コーヒー coffee"},
      {"middle dot is kana", "ア・ラ /x/\n", "ア・ラ", "1n", "ア・ラ x"},
      {"hiragana iteration marks are kana", "いすゞこゝろ /y/\n", "いすゞこゝろ", "1n", "いすゞこゝろ y"},
      {"katakana iteration marks are kana", "アヽヾ /w/\n", "アヽヾ", "1n", "アヽヾ w"},
      {"other symbols are not", "あ〜 /x/\n", "あ〜", "1n", ""},
      {"line without any space", "abc/def/\n", "def", "0n", "def【abcdef"},
      {"line not ending with a slash", "word /gloss\n", "gloss", "0n", "gloss【word】 gloss"},
      {"last line without newline", "word /gloss/", "gloss", "0n", "gloss【word】 gloss"},
      {"carriage return line end", "word /gloss/\r\n", "gloss", "0n", "gloss【word】 gloss"},
      {"headword longer than the key word", "x-ray /X線/\n", "x-ray", "0n", "x X線"},
      {"control bytes are never written", "word /a\tb/\n", "word", "0n", "word ab"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string dict = Euc(c.dict);
    WriteDictionary(dict, {PosOf(dict, Euc(c.entry))});
    std::string expect = c.line.empty() ? "" : Euc(c.line) + "\r\n";
    std::string got = Print(c.answers);
    EXPECT_EQ(got, expect) << c.name << "\n got: " << Utf8(got);
  }
}

TEST(PrintFile, HighBytesAreWrittenAsTheyStand) {
  ScratchDir dir;
  // A three-byte character and a lone lead byte never shift a later line.
  const std::string dict = "w /\x8F\xB0\xA1 thing/\nv /x\xA4/\nu /\xB4\xC1 zed/\n";
  WriteDictionary(dict, {PosOf(dict, "thing"), PosOf(dict, "x"), PosOf(dict, "zed")});
  EXPECT_EQ(Print("0n"),
            "thing\xA1\xDAw\xA1\xDB \x8F\xB0\xA1 thing\r\n"
            "x\xA4\xA1\xDAv\xA1\xDB x\xA4\r\n"
            "zed\xA1\xDAu\xA1\xDB \xB4\xC1 zed\r\n");
}

// The alpha listing without tabs of a large dictionary, compared whole (a
// failure shows sizes, not megabytes of text).
void ExpectAlphaListing(const std::string& dict, const std::vector<uint32_t>& entries, const std::string& expect) {
  WriteDictionary(dict, entries);
  std::string got = Print("0n");
  EXPECT_EQ(got.size(), expect.size());
  EXPECT_TRUE(got == expect);
}

// A walk long enough to be shared among workers over several rounds comes
// out in index order and ends at the first entry of another kind; an entry
// of another kind that stands amid the run (an index that sorts it there
// is stale) is refused, not taken for the run's end.
TEST(PrintFile, LongWalkStaysInIndexOrder) {
  for (const bool amid : {false, true}) {
  ScratchDir dir;
  constexpr int kLines = 150000, kStopAt = 123457;
  std::string dict, expect;
  std::vector<uint32_t> entries;
  char line[32];
  for (int i = 0; i < kLines; ++i) {
    if (i == kStopAt && amid) {
      entries.push_back(uint32_t(dict.size() + 1));
      dict += Euc("ねこ /cat/\n");
    }
    snprintf(line, sizeof line, "w%06d /g%d/\n", i, i);
    entries.push_back(uint32_t(dict.size() + 1));
    dict += line;
    snprintf(line, sizeof line, "w g%d\r\n", i);  // the key word is letters only
    expect += line;
  }
  if (!amid) {
    entries.push_back(uint32_t(dict.size() + 1));
    dict += Euc("ねこ /cat/\n");
    ExpectAlphaListing(dict, entries, expect);
    continue;
  }
  WriteDictionary(dict, entries);
  const RunResult r = RunOnChosenEntries("p0n");
  EXPECT_EQ(r.err, "nomik.zri does not fit nomik: entry 123459 is out of order! Rebuild it with razerara-index.\n");
  EXPECT_EQ(r.status, 1);
  }
}

// Many entries inside one long line give more output than a round holds;
// the walk is cut and goes on, and nothing is lost or repeated.
TEST(PrintFile, LongLinesOutgrowARound) {
  ScratchDir dir;
  std::string gloss;
  for (int i = 0; i < 3000; ++i) gloss += i ? " q" : "q";
  std::string dict = "h /" + gloss + "/\n";
  std::vector<uint32_t> entries;
  std::string expect;
  for (size_t at = dict.find('q'); at != dict.npos; at = dict.find('q', at + 1)) {
    entries.push_back(uint32_t(at + 1));
    expect += "q\xA1\xDAh\xA1\xDB " + gloss + "\r\n";
  }
  for (int i = 0; i < 2000; ++i) {
    entries.push_back(uint32_t(dict.size() + 1));
    dict += "w /g/\n";
    expect += "w g\r\n";
  }
  ExpectAlphaListing(dict, entries, expect);
}

TEST(PrintFile, Dialogue) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc("猫 [ねこ] /cat/\n"));
  struct Case {
    std::string answers, echo_order, echo_tabs, generating;
    bool written;
  } cases[] = {
      {"0y", "0", "y", "Generating Alpha order print file (nomik.prn).\n", true},
      {"1Y", "1", "Y", "Generating Kana order print file (nomik.prn).\n", true},
      {"2y", "2", "y", "", false},
      {"\nn", "", "n", "", false},
      {"0\n", "0", "", "Generating Alpha order print file (nomik.prn).\n", true},
      {"", "", "", "", false},
  };
  for (const auto& c : cases) {
    unlink("nomik.prn");
    RunResult r;
    std::string prn = Print(c.answers, &r);
    std::string dialogue = kOrderPrompt + c.echo_order + kTabsPrompt + c.echo_tabs + "\n" + c.generating;
    ASSERT_GE(r.out.size(), dialogue.size());
    EXPECT_EQ(r.out.substr(r.out.size() - dialogue.size()), dialogue) << c.answers;
    EXPECT_EQ(!prn.empty(), c.written) << c.answers;
    EXPECT_EQ(FileExists("nomik.prn"), c.written) << c.answers << ": a cancel makes no file";
  }
  // Tabs y and Y give tabs; n and Enter none.
  EXPECT_EQ(Print("1y"), Euc("ねこ\t【猫】  \tcat\r\n"));
  EXPECT_EQ(Print("1Y"), Euc("ねこ\t【猫】  \tcat\r\n"));
  EXPECT_EQ(Print("1n"), Euc("ねこ【猫】  cat\r\n"));
  EXPECT_EQ(Print("1\r"), Euc("ねこ【猫】  cat\r\n"));
}

TEST(PrintFile, AlphaOrderStartsAtTheFirstWordBeginningWithA) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc("99 /number/\nApple /fruit/\nable /can/\n~tilde /mark/\n猫 [ねこ] /cat/\n"));
  EXPECT_EQ(Print("0n"), Euc("able can\r\n"
                             "Apple fruit\r\n"
                             "can【able】 can\r\n"
                             "cat【猫】 （ねこ） cat\r\n"
                             "fruit【Apple】 fruit\r\n"
                             "mark【~tilde】 mark\r\n"
                             "number【99】 number\r\n"
                             " mark\r\n"));
  EXPECT_EQ(Print("1n"), Euc("ねこ【猫】  cat\r\n"));
}

TEST(PrintFile, NoSuchWordsAndEmptyIndex) {
  ScratchDir dir;
  WriteIndexedDictionary("zoo /zebra/\n");  // no word begins with a: start at 1
  EXPECT_EQ(Print("0n"), "zebra\xA1\xDAzoo\xA1\xDB zebra\r\nzoo zebra\r\n");
  EXPECT_EQ(Print("1n"), "");
  WriteDictionary("zoo /zebra/\n", {});
  EXPECT_EQ(Print("0n"), "");
  EXPECT_EQ(Print("1n"), "");
}

TEST(PrintFile, CannotOpen) {
  ScratchDir dir;
  WriteIndexedDictionary("a /b/\n");
  ASSERT_EQ(mkdir("nomik.prn", 0700), 0);
  RunResult r = RunTool("p0y");
  EXPECT_EQ(r.err, "Cannot open nomik.prn! \n");
  EXPECT_EQ(r.out.find("Specify"), std::string::npos);
  EXPECT_EQ(r.status, 1);
}

}  // namespace

// Keys c and k: character counts, missing kanji, and the JIS numbering.
#include <sys/stat.h>

#include "src/dict/euc.h"
#include "helpers.h"

namespace {

TEST(Jis2index, BlockBoundaries) {
  struct Case {
    uint8_t c1, c2;
    int expect;
  } cases[] = {
      {0xA1, 0xA1, 0},    {0xA2, 0xAE, 107},  {0xA2, 0xAF, 8000}, {0xA3, 0xAF, 8000}, {0xA3, 0xB0, 147},
      {0xA3, 0xB9, 156},  {0xA3, 0xBA, 8000}, {0xA3, 0xC0, 8000}, {0xA3, 0xC1, 157},  {0xA3, 0xDA, 182},
      {0xA3, 0xDB, 8000}, {0xA3, 0xE0, 8000}, {0xA3, 0xE1, 183},  {0xA3, 0xFA, 208},  {0xA3, 0xFB, 8000},
      {0xA4, 0xA1, 209},  {0xA4, 0xA2, 210},  {0xA4, 0xF3, 291},  {0xA4, 0xF4, 8000}, {0xA5, 0xA1, 292},
      {0xA5, 0xA2, 293},  {0xA5, 0xF6, 377},  {0xA5, 0xF7, 8000}, {0xA6, 0xA1, 378},  {0xA6, 0xB8, 401},
      {0xA6, 0xB9, 8000}, {0xA6, 0xC0, 8000}, {0xA6, 0xC1, 402},  {0xA6, 0xD8, 425},  {0xA6, 0xD9, 8000},
      {0xA7, 0xA1, 426},  {0xA7, 0xC1, 458},  {0xA7, 0xC2, 8000}, {0xA7, 0xD0, 8000}, {0xA7, 0xD1, 459},
      {0xA7, 0xF1, 491},  {0xA7, 0xF2, 8000}, {0xA8, 0xA1, 8000}, {0xAF, 0xFE, 8000}, {0xB0, 0xA1, 524},
      {0xCF, 0xD3, 3488}, {0xCF, 0xD4, 8000}, {0xD0, 0xA1, 3490}, {0xF3, 0xFE, 6873}, {0xF4, 0xA1, 8000},
      {0x24, 0x22, 210},  {0x30, 0x21, 524},  {0xA1, 0x41, 32},   {0x8E, 0xB1, 8000}, {0xFF, 0xFF, 8000},
      {0xA1, 0xA0, 8000}, {0xA1, 0xFF, 8000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jis_row_cell_index(c.c1, c.c2), c.expect) << std::hex << int(c.c1) << " " << int(c.c2);
  }
}

TEST(Jis2index, NumbersExactly6802EucCharactersDensely) {
  std::vector<int> seen(7000, 0);
  int numbered = 0;
  for (int c1 = 0xA1; c1 <= 0xFE; ++c1) {
    for (int c2 = 0xA1; c2 <= 0xFE; ++c2) {
      int n = jis_row_cell_index(uint8_t(c1), uint8_t(c2));
      if (n == 8000) continue;
      ASSERT_LT(n, 6874);
      ++numbered;
      ++seen[size_t(n)];
    }
  }
  EXPECT_EQ(numbered, 6802);
  for (int n = 0; n < 6874; ++n) {
    bool gap = (n >= 108 && n <= 146) || (n >= 492 && n <= 523) || n == 3489;
    EXPECT_EQ(seen[size_t(n)], gap ? 0 : 1) << n;
  }
}

std::string Counts(const std::string& nomik) {
  WriteFile("nomik", nomik);
  RunResult r = RunTool("c");
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadFile("nomik.kjc");
}

std::string Summary(int kanatot, int nrkana, int kanjtot, int nrkanj) {
  return "   " + std::to_string(kanatot) + " Occurrences of " + std::to_string(nrkana) + " kana \r\n   " +
         std::to_string(kanjtot) + " Occurrences of " + std::to_string(nrkanj) + " kanji \r\n";
}

std::string Row(const std::string& count, const std::string& ch) { return " " + count + " Character : " + ch + "\r\n"; }

TEST(CharacterCounts, NoTwoByteCharacter) {
  ScratchDir dir;
  EXPECT_EQ(Counts("plain ascii /only/\n"), Summary(0, 0, 0, 0));
  EXPECT_EQ(Counts(""), Summary(0, 0, 0, 0));
}

TEST(CharacterCounts, FourDigitsAndMore) {
  ScratchDir dir;
  std::string nomik;
  for (int i = 0; i < 42; ++i) nomik += Euc("あ");
  nomik += "\n";
  for (int i = 0; i < 12345; ++i) nomik += Euc("漢");  // one line of 24690 bytes
  nomik += "\n";
  EXPECT_EQ(Counts(nomik), Row("0042", Euc("あ")) + Row("12345", Euc("漢")) + Summary(42, 1, 12345, 1));
}

// A file of several MB is counted in parts on several cores: parts end at
// line ends, so no pair is split or shifted, and the counts add up. The
// lines begin with one ASCII byte, so a part cut inside a line would pair
// the bytes the other way round.
TEST(CharacterCounts, LargeFileCountedInParts) {
  ScratchDir dir;
  std::string nomik;
  const std::string a = Euc("亜"), u = Euc("右");
  for (int i = 0; i < 300000; ++i) {
    nomik += "x";
    for (int k = 0; k < i % 13; ++k) nomik += a;
    nomik += u + "\r\n";
  }
  int64_t as = 0;
  for (int i = 0; i < 300000; ++i) as += i % 13;
  EXPECT_EQ(Counts(nomik), Row(std::to_string(as), a) + Row("300000", u) + Summary(0, 0, int(as) + 300000, 2));
}

// A byte 0x1A ends the text wherever it falls in a file of several parts
// and windows: nothing after it is counted.
TEST(CharacterCounts, TextEndsAtA1AInALargeFile) {
  for (int lines : {1000, 500000, 1500000}) {
    ScratchDir dir;
    const std::string line = "x" + Euc("亜") + "\n";
    std::string nomik;
    nomik.reserve(2000000 * line.size() + 1);
    for (int i = 0; i < 2000000; ++i) {
      if (i == lines) nomik += "\x1A";
      nomik += line;
    }
    EXPECT_EQ(Counts(nomik), Row(std::to_string(lines), Euc("亜")) + Summary(0, 0, lines, 1)) << lines;
  }
}

// The same in UTF-8, whose parts are counted where they stand: the parts
// after the 0x1A are taken back as they were counted, and the counts are
// those of the EUC-JP file's run with --utf8.
TEST(CharacterCounts, TextEndsAtA1AInALargeUtf8File) {
  for (int lines : {1000, 1500000}) {
    ScratchDir dir;
    const std::string line = "x" + Euc("亜") + Euc("い") + "\n";
    std::string nomik;
    nomik.reserve(2000000 * line.size() + 1);
    for (int i = 0; i < 2000000; ++i) {
      if (i == lines) nomik += "\x1A";
      nomik += line;
    }
    WriteFile("e", nomik);
    WriteFile("u", Utf8(nomik));
    const RunResult e = RunProgram({kRazerara, "-q", "--dict", "e", "--utf8", "count-chars", "-o", "-"}, "");
    const RunResult u = RunProgram({kRazerara, "-q", "--dict", "u", "count-chars", "-o", "-"}, "");
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(u.out, e.out) << lines;
    EXPECT_NE(e.out.find(" " + std::to_string(lines) + " Character"), std::string::npos) << e.out;
  }
}

TEST(CharacterCounts, JisOrderAndSummaries) {
  ScratchDir dir;
  // Kanji, Cyrillic, Greek, katakana, hiragana, digit, symbol, in reverse order,
  // one on several lines.
  const std::string nomik = Euc("漢 Я α ア あ １ 、\nあ\r\nあ\n");
  EXPECT_EQ(Counts(nomik), Row("0001", Euc("、")) + Row("0001", Euc("１")) + Row("0003", Euc("あ")) +
                               Row("0001", Euc("ア")) + Row("0001", Euc("α")) + Row("0001", Euc("Я")) +
                               Row("0001", Euc("漢")) + Summary(8, 6, 1, 1));
}

TEST(CharacterCounts, PairingOfHighBytes) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string nomik;
    std::string kjc;
  } cases[] = {
      {"half-width kana pair, then hiragana", "\x8E\xB1\xA4\xA2\n", Row("0001", "\xA4\xA2") + Summary(1, 1, 0, 0)},
      {"three-byte character", "\x8F\xB0\xA1\xA4\xA2\n", Row("0001", "\xA4\xA2") + Summary(1, 1, 0, 0)},
      {"0x8F before a single high byte", "\x8F\xB0" "a\n", Summary(0, 0, 0, 0)},
      {"lone high byte before the newline", "x\xA4\n\xA2y\n", Summary(0, 0, 0, 0)},
      {"carriage return between two high bytes", "\xA4\r\xA2\n", Row("0001", "\xA4\xA2") + Summary(1, 1, 0, 0)},
      {"0x1A ends the file", "\xA4\xA2\x1A\xA4\xA2\n", Row("0001", "\xA4\xA2") + Summary(1, 1, 0, 0)},
      {"last line without newline", "\xA4\xA2", Row("0001", "\xA4\xA2") + Summary(1, 1, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(Counts(c.nomik), c.kjc) << c.name;
}

TEST(CharacterCounts, Failures) {
  ScratchDir dir;
  RunResult r = ExpectToolFails("c", "Cannot open NOMIK! \n");
  EXPECT_TRUE(r.out.ends_with("Scanning nomik\n"));
  EXPECT_FALSE(FileExists("nomik.kjc"));
  WriteFile("nomik", "x\n");
  ASSERT_EQ(mkdir("nomik.kjc", 0700), 0);
  ExpectToolFails("c", "Cannot open NOMIK.KJC! \n");
}

std::string Missing(const std::string& wnndict, const std::string& nomik) {
  WriteFile("wnndict", wnndict);
  WriteFile("nomik", nomik);
  RunResult r = RunTool("k");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("Scanning wnndict\nScanning nomik\n"));
  return ReadFile("nomik.knj");
}

std::string Report(const std::string& ch, const std::string& line) {
  return " Missing kanji: " + Euc(ch) + ": " + Euc(line) + "\r\n";
}

TEST(MissingKanji, Reports) {
  ScratchDir dir;
  const std::string nomik = Euc("漢字 [かんじ] /kanji/\n感じ [かんじ] /feeling/\n");
  EXPECT_EQ(Missing(Euc("かんじ /漢字/感じ/\n"), nomik), "") << "wnndict holds everything";
  EXPECT_EQ(Missing(Euc("かんじ /漢字/\n"), nomik), Report("感", "感じ [かんじ] /feeling/"));
  // Present anywhere in wnndict counts, even after a 0x8F character.
  EXPECT_EQ(Missing("\x8F\xB0\xA1" + Euc("漢字 感 かんじ\n"), nomik), "");
  EXPECT_EQ(Missing("", Euc("字字 /x/\n")), Report("字", "字字 /x/") + Report("字", "字字 /x/"))
      << "every occurrence is reported";
  EXPECT_EQ(Missing("", Euc("あ /x/")), Report("あ", "あ /x/")) << "a report ends its line";
  EXPECT_EQ(Missing("", "\x8E\xB1\x8F\xB0\xA1\n"), "") << "pairs without a number";
  EXPECT_EQ(Missing(Euc("あ"), Euc("あい\r\n")), Report("い", "あい"));
  EXPECT_EQ(Missing(Euc("あ\x1Aい"), Euc("い\n")), Report("い", "い")) << "0x1A ends wnndict";
}

TEST(MissingKanji, LongLinesAreReportedWhole) {
  ScratchDir dir;
  std::string line = std::string(1001, 'a') + Euc("漢") + std::string(1000, 'b') + Euc("字");
  EXPECT_EQ(Missing(Euc("漢"), line + "\n"), " Missing kanji: " + Euc("字") + ": " + line + "\r\n");
}

// A file of several MB is scanned in parts on several cores and the
// reports come out in file order; lines reported so often that a part's
// reports outgrow what a worker holds are finished in order all the same.
TEST(MissingKanji, LargeFileReportsInFileOrder) {
  ScratchDir dir;
  const std::string have = Euc("亜"), lack = Euc("右");
  std::string nomik, expect;
  for (int i = 0; i < 200000; ++i) {
    std::string line = "x" + std::to_string(i) + have;
    int lacking = i % 11 == 0 ? 1 : 0;
    if (i % 50000 == 7) {
      line += std::string(20000, 'y');  // a long line with many reports
      lacking = 40;
    }
    for (int k = 0; k < lacking; ++k) line += lack;
    nomik += line + "\n";
    for (int k = 0; k < lacking; ++k) expect += " Missing kanji: " + lack + ": " + line + "\r\n";
  }
  std::string got = Missing(have, nomik);
  EXPECT_EQ(got.size(), expect.size());
  EXPECT_TRUE(got == expect);
}

// A byte 0x1A ends either file wherever it falls in a file of several
// parts and windows.
TEST(MissingKanji, TextEndsAtA1AInALargeFile) {
  for (int lines : {1000, 300000, 900000}) {
    ScratchDir dir;
    const std::string held = "x" + Euc("亜") + "\n", lacking = "x" + Euc("右") + "\n";
    const std::string report = Report("右", "x右");
    std::string wnndict, nomik, expect;
    for (int i = 0; i < 1000000; ++i) {
      if (i == lines) wnndict += "\x1A";
      wnndict += i < lines ? held : lacking;
    }
    EXPECT_EQ(Missing(wnndict, Euc("亜右\n")), Report("右", "亜右")) << "wnndict " << lines;
    for (int i = 0; i < 1000000; ++i) {
      if (i == lines) nomik += "\x1A";
      nomik += lacking;
    }
    expect.reserve(size_t(lines) * report.size());
    for (int i = 0; i < lines; ++i) expect += report;
    EXPECT_TRUE(Missing("", nomik) == expect) << "nomik " << lines;
  }
}

TEST(MissingKanji, Failures) {
  ScratchDir dir;
  RunResult r = ExpectToolFails("k", "Cannot open WNNDICT! \n");
  EXPECT_EQ(r.out.find("Scanning"), std::string::npos);
  WriteFile("wnndict", "");
  r = ExpectToolFails("k", "Cannot open NOMIK! \n");
  EXPECT_TRUE(r.out.ends_with("Scanning wnndict\nScanning nomik\n"));
  EXPECT_FALSE(FileExists("nomik.knj"));
  WriteFile("nomik", "");
  ASSERT_EQ(mkdir("nomik.knj", 0700), 0);
  ExpectToolFails("k", "Cannot open NOMIK.KNJ! \n");
}

}  // namespace

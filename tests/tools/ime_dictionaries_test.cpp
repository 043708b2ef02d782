// razerara-wnndict against the input methods' own tools and files: Wnn's
// atod and dtoa and two real dictionaries as dtoa wrote them (in
// ../shared/wnn), and SKK's skktools; each test is skipped, with a note,
// where they are missing.
#include <sys/stat.h>
#include <sys/wait.h>

#include <set>

#include "helpers.h"

namespace {

const std::string kWnn = RAZERARA_WNN_DIR;
using Pairs = std::set<std::pair<std::string, std::string>>;

bool HaveWnn() { return FileExists(kWnn + "/bin/atod") && FileExists(kWnn + "/hinsi.data"); }

bool HaveSkktools() { return system("command -v skkdic-sort >/dev/null && command -v skkdic-expr >/dev/null") == 0; }

// Runs a shell command line; its status, and what it printed (both streams).
RunResult Shell(const std::string& cmd) { return RunProgram({"/bin/sh", "-c", cmd + " 2>&1"}, ""); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == text.npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// The pairs of a wnndict or mydict.add: "reading /form/form/".
Pairs WnndictPairs(const std::string& text) {
  Pairs pairs;
  for (std::string line : SplitLines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(" /");
    if (blank == line.npos) continue;
    const std::string reading = line.substr(0, blank);
    for (size_t at = blank + 2, slash; (slash = line.find('/', at)) != line.npos; at = slash + 1) {
      if (slash > at) pairs.insert({reading, line.substr(at, slash - at)});
    }
  }
  return pairs;
}

// A Wnn text dictionary's entry pairs, read plainly by the tests: the
// header and the \hinsi block (to its blank line) left out, fields split at
// tabs, escapes read by the table above (the samples hold none). Also the
// part of speech and frequency of each.
struct WnnEntry {
  std::string reading, form, hinsi, freq;
};
// The words with escapes that dtoa writes for the test's mydict.add, as dtoa
// printed them, and their bytes; a field with any other backslash fails.
const std::vector<std::pair<std::string, std::string>> kDtoaEscapes = {
    {"\xB2\xBE\\040\\\xCC\xBE", "\xB2\xBE \xCC\xBE"},  // 仮 名
    {"x\\011\\y", "x\ty"},
    {"\\\\", "\\"},
};
std::string Unescaped(const std::string& field) {
  for (const auto& [escaped, bytes] : kDtoaEscapes) {
    if (field == escaped) return bytes;
  }
  EXPECT_EQ(field.find('\\'), std::string::npos) << "an escape the table lacks: " << field;
  return field;
}

std::vector<WnnEntry> WnnEntries(const std::string& text) {
  std::vector<WnnEntry> entries;
  bool block = false;
  for (const std::string& line : SplitLines(text)) {
    if (line.rfind("\\hinsi", 0) == 0) {
      block = true;
      continue;
    }
    if (block) {
      block = !line.empty();
      continue;
    }
    if (line.empty() || line[0] == '\\') continue;
    std::vector<std::string> f;
    for (size_t at = 0; at < line.size();) {
      size_t tab = line.find('\t', at);
      if (tab == line.npos) tab = line.size();
      if (tab > at) f.push_back(line.substr(at, tab - at));
      at = tab + 1;
    }
    if (f.size() >= 4) entries.push_back({Unescaped(f[0]), Unescaped(f[1]), f[2], f[3]});
  }
  return entries;
}

TEST(RealWnn, FromWnnKeepsEveryPairOfBothSamples) {
  if (!HaveWnn()) GTEST_SKIP() << "no " << kWnn << ": Wnn's tools and samples are not here";
  for (const char* sample : {"chimei.u", "symbol.u"}) {
    ScratchDir dir;
    const std::string path = kWnn + "/samples/" + sample;
    RunResult r = RunProgram({kRazeraraWnndict, "from-wnn", path, "wnndict"}, "");
    ASSERT_EQ(r.status, 0) << sample << ": " << r.err;
    Pairs want;
    size_t unstorable = 0;
    for (const WnnEntry& e : WnnEntries(ReadFile(path))) {
      const bool ok = e.reading.find_first_of(" /") == std::string::npos &&
                      e.form.find('/') == std::string::npos &&
                      std::none_of(e.form.begin(), e.form.end(), [](char c) { return (unsigned char)c < 0x20; });
      if (ok) want.insert({e.reading, e.form});
      unstorable += !ok;
    }
    ASSERT_GT(want.size(), 100u) << sample;
    EXPECT_EQ(WnndictPairs(ReadFile("wnndict")), want) << sample;
    EXPECT_EQ(r.err.empty(), unstorable == 0) << sample << ": " << r.err;
    r = RunProgram({kRazeraraWnndict, "check", "wnndict"}, "");
    EXPECT_EQ(r.out, "sorted\n") << sample << ": " << r.err;
  }
}

// Blanks next to each other, or next to a backslash, a "0" or an "x":
// to-wnn writes them so that atod takes them as they are, and from-wnn
// reads what dtoa writes of them as the same forms. (Two backslashes next
// to each other atod keeps as one: no form here holds them.)
TEST(RealWnn, EscapesNextToEachOtherComeBackWhole) {
  if (!HaveWnn()) GTEST_SKIP() << "no " << kWnn << ": Wnn's tools and samples are not here";
  ScratchDir dir;
  const std::vector<std::string> forms = {"A  B", "A \\B", "A 05", "A 0x", "  A", "A  ", "A\\ B", "A x", "A 0", "A 0 0"};
  std::string mydict;
  for (const std::string& f : forms) mydict += Euc("かな /") + f + "/\n";
  WriteFile("mydict.add", mydict);
  const std::string hinsi = kWnn + "/hinsi.data";
  ASSERT_EQ(RunProgram({kRazeraraWnndict, "to-wnn", "--hinsi-data", hinsi, "mydict.add", "mydict.u"}, "").status, 0);
  RunResult r = Shell("'" + kWnn + "/bin/atod' -h '" + hinsi + "' mydict.dic < mydict.u");
  EXPECT_EQ(r.out.find("Bad"), std::string::npos) << "atod refused a line: " << r.out;
  ASSERT_EQ(Shell("'" + kWnn + "/bin/dtoa' -h '" + hinsi + "' mydict.dic > back.u").status, 0);
  r = RunProgram({kRazeraraWnndict, "from-wnn", "back.u", "wnndict"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  Pairs want;
  for (const std::string& f : forms) want.insert({Euc("かな"), f});
  EXPECT_EQ(WnndictPairs(ReadFile("wnndict")), want) << ReadFile("mydict.u") << ReadFile("back.u");
}

TEST(RealWnn, ToWnnIsTakenWholeByAtodAndComesBackFromDtoa) {
  if (!HaveWnn()) GTEST_SKIP() << "no " << kWnn << ": Wnn's tools and samples are not here";
  ScratchDir dir;
  const std::string mydict = Euc("あい /愛/\r\nかな /仮 名/\r\nばっく /\\/\r\nあい /藍/\r\nあい /愛/\r\nたぶ /x\ty/\r\n");
  WriteFile("mydict.add", mydict);
  const std::string hinsi = kWnn + "/hinsi.data";
  for (const std::string freq : {"0", "4", "-1"}) {
    for (const std::string& part : {Euc("名詞"), Euc("人名")}) {
      RunResult r = RunProgram({kRazeraraWnndict, "to-wnn", "--hinsi-data", hinsi, "--hinsi", part, "--freq", freq,
                                "mydict.add", "mydict.u"},
                               "");
      ASSERT_EQ(r.status, 0) << r.err;
      r = Shell("'" + kWnn + "/bin/atod' -h '" + hinsi + "' mydict.dic < mydict.u");
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.out.find("Bad"), std::string::npos) << "atod refused a line: " << r.out;
      r = Shell("'" + kWnn + "/bin/dtoa' -h '" + hinsi + "' mydict.dic > back.u");
      ASSERT_EQ(r.status, 0) << r.out;
      Pairs back;
      for (const WnnEntry& e : WnnEntries(ReadFile("back.u"))) {
        back.insert({e.reading, e.form});
        EXPECT_EQ(e.hinsi, part);
        EXPECT_EQ(e.freq, freq == "-1" ? "-" : freq);
      }
      EXPECT_EQ(back, WnndictPairs(mydict)) << "every pair of mydict.add, once";
      // And back through from-wnn, escapes as dtoa wrote them.
      r = RunProgram({kRazeraraWnndict, "from-wnn", "back.u", "wnndict"}, "");
      ASSERT_EQ(r.status, 0) << r.err;
      Pairs storable = WnndictPairs(mydict);
      storable.erase({Euc("たぶ"), "x\ty"});  // a tab is no form of wnndict
      EXPECT_EQ(WnndictPairs(ReadFile("wnndict")), storable);
      EXPECT_NE(r.err.find("1 entry skipped"), std::string::npos) << r.err;
    }
  }
  // A part of speech that the table lacks: refused before anything is written.
  RunResult r = RunProgram(
      {kRazeraraWnndict, "to-wnn", "--hinsi-data", hinsi, "--hinsi", Euc("ふめい"), "mydict.add", "refused.u"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(FileExists("refused.u"));
}

TEST(RealSkk, ToSkkIsSortedAsSkkSortsAndMergesWhole) {
  if (!HaveSkktools()) GTEST_SKIP() << "skktools (skkdic-sort, skkdic-expr) are not installed";
  ScratchDir dir;
  const std::string mydict =
      Euc("かんじ /漢字/\r\nあい /愛/\r\nかんじ /感じ/\r\nアイ /アイ/\r\nあい /藍/\r\nあい /愛/\r\nせみ /a;b/\r\n");
  WriteFile("mydict.add", mydict);
  RunResult r = RunProgram({kRazeraraWnndict, "to-skk", "mydict.add", "my.skk"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string skk = ReadFile("my.skk");
  EXPECT_EQ(skk.substr(0, skk.find('\n') + 1), ";; -*- coding: euc-jp -*-\n");
  EXPECT_NE(skk.find(Euc("せみ /(concat \"a\\073b\")/\n")), std::string::npos) << Utf8(skk);
  r = Shell("skkdic-sort < my.skk > sorted.skk");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFile("sorted.skk"), skk.substr(skk.find('\n') + 1)) << "the order skkdic-sort writes";
  // skkdic-expr merges it with another dictionary and keeps every pair.
  WriteFile("other.skk", Euc(";; okuri-ari entries.\n;; okuri-nasi entries.\nいぬ /犬/\nかんじ /幹事/\n"));
  r = Shell("skkdic-expr my.skk + other.skk > merged.skk");
  ASSERT_EQ(r.status, 0) << r.out;
  r = RunProgram({kRazeraraWnndict, "from-skk", "merged.skk", "wnndict"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  Pairs want = WnndictPairs(mydict);
  want.insert({Euc("いぬ"), Euc("犬")});
  want.insert({Euc("かんじ"), Euc("幹事")});
  EXPECT_EQ(WnndictPairs(ReadFile("wnndict")), want);
  // from-skk reads to-skk's own file back to the same pairs.
  r = RunProgram({kRazeraraWnndict, "from-skk", "my.skk", "wnndict"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WnndictPairs(ReadFile("wnndict")), WnndictPairs(mydict));
}

}  // namespace

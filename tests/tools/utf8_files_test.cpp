// razerara-wnndict on UTF-8 files: each command writes what it writes for
// the EUC-JP file, in UTF-8 (to-wnn in EUC-JP, as atod reads); to-skk's
// UTF-8 dictionary in UTF-8's byte order; the real SKK dictionary made
// UTF-8 by iconv reads as the EUC-JP one.
#include <set>

#include "helpers.h"

namespace {

RunResult Wnndict(std::vector<std::string> args) {
  args.insert(args.begin(), kRazeraraWnndict);
  return RunProgram(args, "");
}

TEST(Utf8Files, EachCommandWritesTheEucRunsBytesInUtf8) {
  ScratchDir dir;
  struct Case {
    const char* command;
    std::string input;  // EUC-JP
    bool euc_output;    // to-wnn: EUC-JP whatever the input
  } cases[] = {
      {"from-wnn", Euc("\\comment x\n\\total 2\nかんじ\t漢字\t名詞\t0\nなみ\t波〜\t名詞\t0\n"), false},
      {"from-skk", Euc(";; okuri-nasi entries.\nかんじ /漢字/感じ;annotation/\nなみ /波〜/(concat \"a\\057b\")/\n"),
       false},
      {"sort", Euc("なみ /波/\nかんじ /漢字/\nカンジ /幹事/\n"), false},
      {"to-wnn", Euc("かんじ /漢字/\r\nなみ /波〜/\r\n"), true},
  };
  for (const Case& c : cases) {
    WriteFile("in.euc", c.input);
    WriteFile("in.utf8", Utf8(c.input));
    RunResult e = Wnndict({c.command, "in.euc", "out.euc"}), u = Wnndict({c.command, "in.utf8", "out.utf8"});
    ASSERT_EQ(e.status, 0) << c.command << e.err;
    ASSERT_EQ(u.status, 0) << c.command << u.err;
    const std::string euc = ReadFile("out.euc");
    EXPECT_EQ(ReadFile("out.utf8"), c.euc_output ? euc : Utf8(euc)) << c.command;
    if (c.euc_output) continue;
    // --utf8 writes the same from the EUC-JP file.
    e = Wnndict({c.command, "--utf8", "in.euc", "out.asked"});
    ASSERT_EQ(e.status, 0) << c.command << e.err;
    EXPECT_EQ(ReadFile("out.asked"), Utf8(euc)) << c.command;
  }
  // check takes a UTF-8 wnndict as it takes its EUC-JP.
  WriteFile("w.utf8", Utf8(Euc("かんじ /漢字/\nなみ /波/\n")));
  RunResult r = Wnndict({"check", "w.utf8"});
  EXPECT_EQ(r.out, "sorted\n");
  // A character with no EUC-JP form is named where it stands.
  WriteFile("w.utf8", Utf8(Euc("かんじ /漢字/\n")) + "\xE3\x81\xAA /\xE2\x82\xAC/\n");
  r = Wnndict({"sort", "w.utf8", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-wnndict: w.utf8:2:6: U+20AC has no EUC-JP form\n");
  EXPECT_FALSE(FileExists("out"));
}

TEST(Utf8Files, ToSkkInUtf8IsInUtf8sByteOrder) {
  ScratchDir dir;
  // ー is 0xA1BC in EUC-JP, before the hiragana; U+30FC, after them.
  WriteFile("mydict.add", Euc("あー /亜ー/\r\nあい /愛/\r\n"));
  RunResult r = Wnndict({"to-skk", "mydict.add", "euc.skk"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Utf8(ReadFile("euc.skk")),
            ";; -*- coding: euc-jp -*-\n;; okuri-ari entries.\n;; okuri-nasi entries.\nあー /亜ー/\nあい /愛/\n");
  r = Wnndict({"to-skk", "--utf8", "mydict.add", "utf8.skk"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("utf8.skk"),
            ";; -*- coding: utf-8 -*-\n;; okuri-ari entries.\n;; okuri-nasi entries.\nあい /愛/\nあー /亜ー/\n");
  // Read back, the same pairs, in the order of razerara's merge.
  r = Wnndict({"from-skk", "utf8.skk", "wnndict"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("wnndict"), "あー /亜ー/\nあい /愛/\n");
}

// What each tool writes from UTF-8 files, the next reads: an SKK dictionary
// to wnndict, sorted, key m's additions from a UTF-8 dictionary, and back to
// SKK and Wnn; at each step the UTF-8 of what the EUC-JP chain writes.
TEST(Utf8Files, TheToolsReadWhatEachOtherWrites) {
  ScratchDir dir;
  const std::string sample = RAZERARA_SAMPLE_DIR;
  const std::string skk = Euc(";; okuri-nasi entries.\nかんじ /漢字/幹事/\nあめ /雨/\nなみ /波/\n");
  WriteFile("nomik", ReadFile(sample + "/nomik"));
  WriteFile("unomik", Utf8(ReadFile(sample + "/nomik")));
  WriteFile("skk.euc", skk);
  WriteFile("skk.utf8", Utf8(skk));
  ASSERT_EQ(RunProgram({kRazeraraIndex, "nomik"}, "").status, 0);
  ASSERT_EQ(RunProgram({kRazeraraIndex, "unomik"}, "").status, 0);
  for (const char* e : {"euc", "utf8"}) {
    const std::string x = e, dict = x == "euc" ? "nomik" : "unomik";
    ASSERT_EQ(Wnndict({"from-skk", "skk." + x, "raw." + x}).status, 0);
    ASSERT_EQ(Wnndict({"sort", "raw." + x, "wnndict." + x}).status, 0);
    EXPECT_EQ(Wnndict({"check", "wnndict." + x}).out, "sorted\n");
    const RunResult m =
        RunProgram({kRazerara, "-q", "--dict", dict, "--wnndict", "wnndict." + x, "-o", "add." + x, "m"}, "");
    ASSERT_EQ(m.status, 0) << m.err;
    ASSERT_EQ(Wnndict({"to-skk", "add." + x, "mine.skk." + x}).status, 0);
    ASSERT_EQ(Wnndict({"to-wnn", "add." + x, "mine.u." + x}).status, 0);
  }
  EXPECT_EQ(ReadFile("wnndict.utf8"), Utf8(ReadFile("wnndict.euc")));
  std::string add = Utf8(ReadFile("add.euc"));  // key m's file: CR LF, UTF-8 LF
  for (size_t at; (at = add.find("\r\n")) != add.npos;) add.erase(at, 1);
  EXPECT_EQ(ReadFile("add.utf8"), add);
  EXPECT_FALSE(add.empty());
  EXPECT_EQ(ReadFile("mine.u.utf8"), ReadFile("mine.u.euc"));  // atod's EUC-JP either way
  // The SKK dictionaries hold the same entries, each in its own order.
  auto lines = [](std::string text) {
    std::multiset<std::string> l;
    for (size_t at = 0; at < text.size();) {
      const size_t nl = text.find('\n', at);
      const std::string line = text.substr(at, nl - at);
      if (line.find("coding:") == std::string::npos) l.insert(line);
      at = nl + 1;
    }
    return l;
  };
  EXPECT_EQ(lines(ReadFile("mine.skk.utf8")), lines(Utf8(ReadFile("mine.skk.euc"))));
}

// Debian's SKK-JISYO.L made UTF-8 by iconv, as a user finds it shared.
TEST(Utf8Files, TheRealSkkDictionaryInUtf8ReadsAsInEucJp) {
  const std::string real = "/usr/share/skk/SKK-JISYO.L";
  if (!FileExists(real)) GTEST_SKIP() << "no " << real << " (Debian's skkdic package)";
  ScratchDir dir;
  WriteFile("L.utf8", Utf8(ReadFile(real)));
  RunResult e = Wnndict({"from-skk", real, "w.euc"}), u = Wnndict({"from-skk", "L.utf8", "w.utf8"});
  ASSERT_EQ(e.status, 0) << e.err;
  ASSERT_EQ(u.status, 0) << u.err;
  EXPECT_TRUE(ReadFile("w.utf8") == Utf8(ReadFile("w.euc")));
  EXPECT_EQ(Wnndict({"check", "w.utf8"}).out, "sorted\n");
}

}  // namespace

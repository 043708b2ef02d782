// The checks made before the inputs are trusted: an index of another
// dictionary, a file in UTF-8 or UTF-16, a wnndict out of order. Each
// fails with its message on the error stream and status 1, and leaves no
// output file made or changed.
#include <sys/stat.h>

#include <functional>

#include "helpers.h"

namespace {

const std::string kDict = Euc(
    "漢字 [かんじ] /Chinese characters/\n"
    "猫 [ねこ] /cat/\n"
    "犬 [いぬ] /dog/\n");
const std::string kStale =
    "nomik.zri was made for a dictionary of " + std::to_string(kDict.size()) + " bytes, but nomik holds " +
    std::to_string(kDict.size() + 9) + "! Rebuild it with razerara-index.\n";
const std::string kUtf8Nomik = "nomik is UTF-8, not EUC-JP! Convert it with iconv -f UTF-8 -t EUC-JP first.\n";
const std::string kUtf16Nomik = "nomik is UTF-16, not EUC-JP! Convert it with iconv -f UTF-16 -t EUC-JP first.\n";
const std::string kUtf8Wnn = "wnndict is UTF-8, not EUC-JP! Convert it with iconv -f UTF-8 -t EUC-JP first.\n";

// The output file of each key, present from an earlier run.
const std::vector<std::pair<std::string, std::string>> kOutputs = {
    {"m", "mydict.add"}, {"p0n", "nomik.prn"}, {"s5\n", "nomik1.srt"}, {"d", "nomik.dup"},
    {"h", "nomik.duh"},  {"c", "nomik.kjc"},   {"k", "nomik.knj"}};

const std::string& OutputOf(const std::string& keys) {
  for (const auto& [k, out] : kOutputs) {
    if (k == keys) return out;
  }
  static const std::string none;
  return none;
}

struct Case {
  const char* name;
  std::function<void()> setup;  // writes nomik, nomik.zri and wnndict
  std::vector<std::string> keys;
  std::string err;  // empty: the run succeeds
};

void Inputs(const std::string& dict, const std::string& wnndict) {
  WriteIndexedDictionary(dict);
  WriteFile("wnndict", wnndict);
}

TEST(InputChecks, Table) {
  const std::string wnn = Euc("いぬ /犬/\nかんじ /漢字/\nねこ /猫/\n");
  const std::string utf8 = "漢字 [かんじ] /Chinese characters/\n";
  std::string long_ascii(70000, 'a');
  long_ascii += "\n";
  const Case cases[] = {
      {"index of a dictionary edited since",
       [&] {
         Inputs(kDict, wnn);
         WriteFile("nomik", kDict + "x /more/\n");
       },
       {"m", "p0n", "s5\n", "d", "h"},
       kStale},
      {"nomik in UTF-8", [&] { Inputs(utf8, wnn); }, {"m", "p0n", "s5\n", "d", "h", "c", "k"}, kUtf8Nomik},
      {"nomik in UTF-8 with a mark and ASCII only", [&] { Inputs("\xEF\xBB\xBFword /x/\n", wnn); }, {"d", "c"},
       kUtf8Nomik},
      {"nomik in UTF-16", [&] { Inputs("\xFF\xFEw\0o\0", wnn); }, {"d", "c", "k"}, kUtf16Nomik},
      {"nomik in UTF-16, big end first", [&] { Inputs("\xFE\xFF\0w\0o", wnn); }, {"p0n"}, kUtf16Nomik},
      {"nomik in UTF-8 cut at 64 KiB", [&] { Inputs(long_ascii.substr(0, 65535) + "漢字 /x/\n", wnn); }, {"d", "c"},
       kUtf8Nomik},
      {"wnndict in UTF-8", [&] { Inputs(kDict, "かんじ /漢字/\n"); }, {"m", "k"}, kUtf8Wnn},
      {"wnndict out of order",
       [&] { Inputs(kDict, Euc("いぬ /犬/\n\nかんじ /漢字/\nあい /愛/\nねこ /猫/\n")); },
       {"m"},
       "wnndict is not sorted by reading at line 4! Sort it with razerara-wnndict sort.\n"},
      {"wnndict out of order on a reading-only line",
       [&] { Inputs(kDict, Euc("いぬ\nあい /愛/\n")); },
       {"m"},
       "wnndict is not sorted by reading at line 2! Sort it with razerara-wnndict sort.\n"},
      // What must pass.
      {"ASCII-only files", [&] { Inputs("cat /neko/\ndog /inu/\n", "cat /x/\n"); },
       {"m", "p0n", "s5\n", "d", "h", "c", "k"}, ""},
      // Well-formed UTF-8 but for a sequence cut by the end of the file
      // (not by the end of the bytes sniffed): \xE3\xA1 is a kanji.
      {"EUC-JP that starts like UTF-8 cut short",
       [&] { Inputs("cat /neko/\ndog /inu\xE3\xA1", "cat /x\xE3\xA1"); }, {"m", "p0n", "c", "k"}, ""},
      {"a one-entry index", [&] {
         WriteDictionary(kDict, {1});
         WriteFile("wnndict", wnn);
       },
       {"m"},
       "nomik.zri does not fit nomik: it holds 1 entry where nomik has 10 words to index! Rebuild it with razerara-index.\n"},
      {"a one-entry index, key d", [&] {
         WriteDictionary(kDict, {1});
         WriteFile("wnndict", wnn);
       },
       {"d"},
       "nomik.zri does not fit nomik: entries for 1 of its 3 headwords! Rebuild it with razerara-index.\n"},
      {"an index of entry 0 alone", [&] {
         WriteFile("nomik", kDict);
         WriteFile("nomik.zri", Entries({uint32_t(kDict.size())}));
         WriteFile("wnndict", wnn);
       },
       {"m"},
       "nomik.zri does not fit nomik: it holds 0 entries where nomik has 10 words to index! Rebuild it with "
       "razerara-index.\n"},
      {"an index of entry 0 alone, of another length", [&] {
         WriteFile("nomik", kDict);
         WriteFile("nomik.zri", Entries({7}));
         WriteFile("wnndict", wnn);
       },
       {"m", "d"},
       "nomik.zri was made for a dictionary of 7 bytes, but nomik holds 67! Rebuild it with razerara-index.\n"},
      {"marked and katakana readings out of order",
       [&] { Inputs(kDict, Euc("いぬ /犬/\nん漢 /x/\nかんじ /漢字/\nカンジ /感じ/\nかんじ /幹事/\nねこ /猫/\nABC /x/\nあ /y/\n")); },
       {"m"}, ""},
      {"a sorted wnndict with katakana among hiragana",
       [&] { Inputs(kDict, Euc("あい /愛/\nイヌ /犬/\nいぬ /戌/\nかんじ /漢字/\nねこ /猫/\n")); },
       {"m"}, ""},
  };
  for (const Case& c : cases) {
    for (const std::string& keys : c.keys) {
      ScratchDir dir;
      c.setup();
      const std::string& output = OutputOf(keys);
      WriteFile(output, "earlier run\n");
      RunResult r = RunTool(keys);
      if (c.err.empty()) {
        EXPECT_EQ(r.status, 0) << c.name << " " << keys << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.name << " " << keys;
        continue;
      }
      EXPECT_EQ(r.err, c.err) << c.name << " " << keys;
      EXPECT_EQ(r.status, 1) << c.name << " " << keys;
      if (c.err.find(" is UTF-") != std::string::npos && c.err.rfind("nomik", 0) == 0) {
        EXPECT_EQ(r.out.find("Dictionary size"), std::string::npos) << c.name << " " << keys << ": sniffed first";
      }
      EXPECT_EQ(ReadFile(output), "earlier run\n") << c.name << " " << keys << ": the old file stays";
      for (const auto& [k, other] : kOutputs) {
        if (other != output) {
          EXPECT_FALSE(FileExists(other)) << c.name << " " << keys << " made " << other;
        }
      }
    }
  }
}

TEST(InputChecks, StaleIndexIsFoundBeforeEntriesOutside) {
  ScratchDir dir;
  WriteFile("nomik", "ab\n");
  WriteFile("nomik.zri", Entries({9, 1, 70}));
  ExpectToolFails("d", "nomik.zri was made for a dictionary of 9 bytes, but nomik holds 3! Rebuild it with "
                       "razerara-index.\n");
}

TEST(InputChecks, IndexBuilderRefusesUtf16) {
  ScratchDir dir;
  WriteFile("my.dic", std::string("\xFF\xFEw\0o\0r\0d\0\n\0", 12));
  RunResult r = RunProgram({kRazeraraIndex, "my.dic"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-index: my.dic is UTF-16, not EUC-JP! Convert it with iconv -f UTF-16 -t EUC-JP first.\n");
  EXPECT_FALSE(FileExists("my.dic.zri"));
}

// An EUC-JP dictionary with a line of UTF-8 in it (appended from a UTF-8
// terminal, or in the middle of a large file) is read as before, and the
// console says once where the first such line is. Quiet runs say nothing,
// and a clean file has no note.
TEST(InputChecks, LinesNotEucAreNotedOnce) {
  std::string big;
  for (int i = 1; i <= 60000; ++i) big += "w" + std::to_string(i) + " /a gloss of the word/\n";
  struct Case {
    const char* name;
    std::string dict;
    std::string note;  // "" for none
  };
  const std::string utf8_line = "新語 [しんご] /new word/\n";  // the test's own text is UTF-8
  const Case cases[] = {
      {"clean", Euc("漢字 [かんじ] /Chinese characters/\n"), ""},
      {"appended", Euc("漢字 [かんじ] /Chinese characters/\nかな /kana/\n") + utf8_line, "line 3"},
      {"deep in a large file", big.substr(0, big.find("w50001 ")) + utf8_line + big.substr(big.find("w50001 ")), "line 50001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteIndexedDictionary(c.dict);
    WriteFile("wnndict", ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/wnndict"));
    const std::string note = c.note.empty() ? "" : "Note: nomik holds lines that are not EUC-JP (the first is " + c.note +
                                                     "); razerara check names them.\n";
    // The commands that read the dictionary through its index, and those
    // that read its text alone (c and k, whose note ends their run).
    const std::vector<std::vector<std::string>> commands = {
        {kRazerara, "duplicates"}, {kRazerara, "count-chars"}, {kRazerara, "missing-kanji"},
        {kRazerara, "export", "--to", "mozc"}, {kRazerara, "diff", "nomik", "wnndict"}};
    for (const std::vector<std::string>& argv : commands) {
      const std::string command = argv[1];
      SCOPED_TRACE(command);
      const RunResult r = RunProgram(argv, "");
      EXPECT_EQ(r.status, command == "diff" ? 1 : 0) << r.err;  // diff: they differ
      if (note.empty()) {
        EXPECT_EQ(r.err.find("Note:"), std::string::npos) << r.err;
        continue;
      }
      const size_t first = r.err.find(note);
      EXPECT_NE(first, std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Note:", first + 1), std::string::npos) << "said once";
      if (command == "duplicates") {
        EXPECT_NE(r.err.find(" bytes.\n" + note), std::string::npos) << "after the dictionary's size: " << r.err;
      }
    }
    const RunResult quiet = RunProgram({kRazerara, "-q", "duplicates"}, "");
    EXPECT_EQ(quiet.err, "");
    if (!note.empty()) {
      const RunResult menu = RunProgram({kRazerara}, "d");
      EXPECT_NE(menu.out.find(note), std::string::npos) << menu.out;
    }
  }
}

}  // namespace

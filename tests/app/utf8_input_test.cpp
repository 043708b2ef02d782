// A dictionary and wnndict in UTF-8 on the command line: every command writes
// what it writes for their EUC-JP originals with --utf8, positions in the
// duplicate lists and the index being those of the UTF-8 file; the forms
// Windows programs write read as their JIS characters; a character with no
// EUC-JP form ends the run at its line and column, and check lists them.
#include <regex>
#include <set>

#include "helpers.h"

namespace {

const std::string kSample = RAZERARA_SAMPLE_DIR;

// The sample in EUC-JP (nomik, wnndict) and in UTF-8 made by iconv (the
// tests' own conversion: unomik, uwnndict), each with its index.
void WriteBothSamples() {
  const std::string dict = ReadFile(kSample + "/nomik"), wnn = ReadFile(kSample + "/wnndict");
  WriteFile("nomik", dict);
  WriteFile("wnndict", wnn);
  WriteFile("unomik", Utf8(dict));
  WriteFile("uwnndict", Utf8(wnn));
  ASSERT_EQ(RunProgram({kRazeraraIndex, "nomik"}, "").status, 0);
  ASSERT_EQ(RunProgram({kRazeraraIndex, "unomik"}, "").status, 0);
}

RunResult Razerara(std::vector<std::string> args) {
  args.insert(args.begin(), kRazerara);
  return RunProgram(args, "");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == text.npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// The rest of the line of `file` from position pos (offset + 1).
std::string RestOfLine(const std::string& file, uint32_t pos) {
  const size_t nl = file.find('\n', pos - 1);
  return file.substr(pos - 1, (nl == file.npos ? file.size() : nl) - (pos - 1));
}

TEST(Utf8Input, EveryCommandWritesWhatTheEucRunWritesWithUtf8) {
  ScratchDir dir;
  WriteBothSamples();
  const std::vector<std::string> utf8_inputs = {"--dict", "unomik", "--wnndict", "uwnndict"};
  struct Case {
    std::vector<std::string> args;
    bool positions = false;  // a duplicate list: positions differ
  } cases[] = {
      {{"missing-from-wnn"}},
      {{"missing-from-wnn", "--full-readings"}},
      {{"print"}},
      {{"print", "--tabs"}},
      {{"print", "--order", "kana"}},
      {{"print", "--order", "kana", "--tabs"}},
      {{"sort", "--lines", "1000"}},
      {{"duplicates"}, true},
      {{"duplicate-kana"}, true},
      {{"--line-numbers", "duplicates"}},
      {{"--line-numbers", "duplicate-kana"}},
      {{"count-chars"}},
      {{"missing-kanji"}},
  };
  const std::string euc_dict = ReadFile("nomik"), utf8_dict = ReadFile("unomik");
  for (const Case& c : cases) {
    const bool sort = c.args[0] == "sort";  // -o names its files' prefix
    std::vector<std::string> euc = {"-q", "--utf8", "-o", sort ? "euc" : "euc.out"}, utf8 = utf8_inputs;
    utf8.insert(utf8.end(), {"-q", "-o", sort ? "utf8" : "utf8.out"});
    euc.insert(euc.end(), c.args.begin(), c.args.end());
    utf8.insert(utf8.end(), c.args.begin(), c.args.end());
    const RunResult e = Razerara(euc), u = Razerara(utf8);
    ASSERT_EQ(e.status, 0) << c.args[0] << e.err;
    ASSERT_EQ(u.status, 0) << c.args[0] << u.err;
    EXPECT_EQ(u.err, e.err) << c.args[0];
    const std::string out_name = sort ? "1.srt" : ".out";
    const std::string euc_out = ReadFile("euc" + out_name), utf8_out = ReadFile("utf8" + out_name);
    ASSERT_FALSE(euc_out.empty()) << c.args[0];
    if (!c.positions) {
      EXPECT_EQ(utf8_out, euc_out) << c.args[0];
      continue;
    }
    // The same lines; each position, read in its own file, is the same
    // place: what follows it on its line is the same text.
    const std::vector<std::string> el = Lines(euc_out), ul = Lines(utf8_out);
    ASSERT_EQ(el.size(), ul.size()) << c.args[0];
    const std::regex with_position("(.*)\\((\\d+)\\)");
    for (size_t i = 0; i < el.size(); ++i) {
      std::smatch em, um;
      ASSERT_TRUE(std::regex_match(el[i], em, with_position)) << el[i];
      ASSERT_TRUE(std::regex_match(ul[i], um, with_position)) << ul[i];
      EXPECT_EQ(um[1].str(), em[1].str());
      const uint32_t ep = uint32_t(std::stoul(em[2].str())), up = uint32_t(std::stoul(um[2].str()));
      EXPECT_EQ(RestOfLine(utf8_dict, up), Utf8(RestOfLine(euc_dict, ep))) << ul[i];
      EXPECT_TRUE(um[1].str().ends_with(RestOfLine(utf8_dict, up))) << ul[i];
      EXPECT_NE(up, ep) << "the sample's Japanese comes before " << ul[i];
    }
  }
  // sort to standard output, check and lookup.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"sort", "-o", "-"}, {"check"}, {"check", "--format", "json"}, {"lookup", Utf8("\xA4\xA2\xA4\xE1")},
           {"lookup", "--prefix", "ra"}}) {
    std::vector<std::string> euc = {"-q", "--utf8"}, utf8 = utf8_inputs;
    utf8.push_back("-q");
    euc.insert(euc.end(), args.begin(), args.end());
    utf8.insert(utf8.end(), args.begin(), args.end());
    const RunResult e = Razerara(euc), u = Razerara(utf8);
    EXPECT_EQ(u.status, e.status) << args[0];
    EXPECT_EQ(u.out, e.out) << args[0];
    EXPECT_EQ(std::regex_replace(u.err, std::regex("unomik"), "nomik"), e.err) << args[0];
    EXPECT_FALSE(e.out.empty() && e.err.empty()) << args[0];
  }
}

TEST(Utf8Input, TheIndexHoldsPositionsOfTheUtf8File) {
  ScratchDir dir;
  WriteBothSamples();
  const std::string euc_dict = ReadFile("nomik"), utf8_dict = ReadFile("unomik");
  const std::string euc_index = ReadFile("nomik.zri"), utf8_index = ReadFile("unomik.zri");
  ASSERT_EQ(utf8_index.size(), euc_index.size());
  auto entry = [](const std::string& index, size_t k) {
    uint32_t v;
    memcpy(&v, index.data() + 4 * k, 4);
    return v;
  };
  EXPECT_EQ(entry(utf8_index, 0), utf8_dict.size());
  for (size_t k = 1; k < euc_index.size() / 4; ++k) {
    // The UTF-8 of the text before the word is as long as the word's offset.
    const uint32_t pos = entry(euc_index, k);
    EXPECT_EQ(entry(utf8_index, k), Utf8(euc_dict.substr(0, pos - 1)).size() + 1) << "entry " << k;
  }
  // An index of the EUC-JP file does not fit the UTF-8 one.
  WriteFile("unomik.zri", euc_index);
  const RunResult r = Razerara({"--dict", "unomik", "-q", "duplicates", "-o", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: unomik.zri was made for a dictionary of " + std::to_string(euc_dict.size()) +
                       " bytes, but unomik holds " + std::to_string(utf8_dict.size()) +
                       "! Rebuild it with razerara-index unomik.\n");
}

// U+301C and U+FF5E, and the other forms where Unicode tables disagree,
// read as the one EUC-JP character and written as the C library writes it.
TEST(Utf8Input, WindowsFormsReadAsTheirJisCharacters) {
  ScratchDir dir;
  struct Case {
    const char* windows;  // the form a Windows program writes
    const char* euc;      // the character it stands for
  } cases[] = {
      {"\uFF5E", "\xA1\xC1"}, {"\u2225", "\xA1\xC2"}, {"\uFF0D", "\xA1\xDD"}, {"\uFFE0", "\xA1\xF1"},
      {"\uFFE1", "\xA1\xF2"}, {"\uFFE2", "\xA2\xCC"}, {"\u2014", "\xA1\xBD"}, {"\uFFE4", "\x8F\xA2\xC3"},
  };
  for (const Case& c : cases) {
    const std::string jis = Utf8(c.euc);  // the one form written
    WriteFile("u", "x" + jis + " [" + Utf8("\xA4\xCA\xA4\xDF") + "] /the JIS form/\nx" + c.windows + " [" +
                       Utf8("\xA4\xCA\xA4\xDF") + "] /the Windows form/\n");
    ASSERT_EQ(RunProgram({kRazeraraIndex, "u"}, "").status, 0);
    // Both lines hold the same headword and reading: duplicates.
    RunResult r = Razerara({"--dict", "u", "-q", "--line-numbers", "duplicates", "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "x" + jis + " [" + Utf8("\xA4\xCA\xA4\xDF") + "] /the JIS form/(1)\nx" + jis + " [" +
                         Utf8("\xA4\xCA\xA4\xDF") + "] /the Windows form/(2)\n")
        << c.windows;
    r = Razerara({"--dict", "u", "-q", "sort", "-o", "-"});
    EXPECT_EQ(r.out.find(c.windows), std::string::npos) << c.windows;
    // Read as EUC-JP: the file made by iconv from the EUC-JP holds the JIS form.
    WriteFile("e", std::string("x") + c.euc + " /e/\n");
    ASSERT_EQ(RunProgram({kRazeraraIndex, "e"}, "").status, 0);
    r = Razerara({"--dict", "e", "-q", "--utf8", "sort", "-o", "-"});
    EXPECT_EQ(r.out, "x" + jis + " /e/\n");
  }
  // U+301C is the WAVE DASH itself.
  EXPECT_EQ(Utf8("\xA1\xC1"), "\u301C");
}

TEST(Utf8Input, ACharacterWithNoEucFormEndsTheRunAtItsLineAndColumn) {
  ScratchDir dir;
  const std::string good = Utf8("\xB4\xC1\xBB\xFA [\xA4\xAB\xA4\xF3\xA4\xB8] /kanji/\n");
  const std::string dict = good + "ab /x/\n" + Utf8("\xBE\xD0") + "\U0001F600 /smile/\n";  // line 3, column 4
  WriteFile("nomik", dict);
  WriteFile("wnndict", Utf8("\xA4\xAB\xA4\xF3\xA4\xB8 /\xB4\xC1\xBB\xFA/\n"));
  WriteFile("nomik.zri", IndexBytes(uint32_t(dict.size()), {1}));
  const std::string message = "razerara: nomik:3:4: U+1F600 has no EUC-JP form\n";
  struct Case {
    std::vector<std::string> args;
    const char* output;
  } cases[] = {
      {{"print"}, "nomik.prn"},         {{"sort", "--lines", "5"}, "nomik1.srt"},
      {{"duplicates"}, "nomik.dup"},     {{"duplicate-kana"}, "nomik.duh"},
      {{"count-chars"}, "nomik.kjc"},    {{"missing-kanji"}, "nomik.knj"},
      {{"missing-from-wnn"}, "mydict.add"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Razerara(args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, message) << c.args[0];
    EXPECT_FALSE(FileExists(c.output)) << c.args[0];
  }
  RunResult r = RunProgram({kRazeraraIndex}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-index: nomik:3:4: U+1F600 has no EUC-JP form\n");
  // Bytes that are not UTF-8, in a file said to be UTF-8.
  WriteFile("nomik", good + "\xFF /x/\n");
  r = Razerara({"-q", "--input-encoding", "utf-8", "count-chars"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: nomik:2:1: the byte 0xFF is not UTF-8\n");
  // A wnndict's faults are named in it.
  WriteFile("nomik", good);
  WriteFile("wnndict", Utf8("\xA4\xAB /\xB2\xDD/\n") + "\xE3\x81\x8B /\U0001F600/\n");
  r = Razerara({"-q", "--dict", "nomik", "missing-kanji"});
  EXPECT_EQ(r.err, "razerara: wnndict:2:6: U+1F600 has no EUC-JP form\n");
}

TEST(Utf8Input, CheckListsEveryCharacterWithNoEucForm) {
  ScratchDir dir;
  const std::string dict = "a /x/\n\xE7\xAC\x91\U0001F600 /y\U0001F601/\n\xC3\xA9t\xC3\xA9 /summer \xE2\x82\xAC/\n";
  WriteFile("nomik", dict);
  RunResult r = Razerara({"-q", "check", "--no-index"});
  EXPECT_EQ(r.status, 1);
  // é has its EUC-JP form (JIS X 0212); the euro sign has none.
  EXPECT_EQ(r.err,
            "nomik:2:4: error: U+1F600 has no EUC-JP form\n"
            "nomik:2:11: error: U+1F601 has no EUC-JP form\n"
            "nomik:3:15: error: U+20AC has no EUC-JP form\n"
            "nomik: 3 errors, 0 warnings; nomik.zri: not checked\n");
  // Past 4,096 in a part of the file, one finding counts the rest.
  std::string many = "w /";
  for (int i = 0; i < 5000; ++i) many += "\U0001F600";
  WriteFile("nomik", many + "/\n");
  r = Razerara({"-q", "check", "--no-index"});
  EXPECT_EQ(r.status, 1);
  size_t listed = 0;
  for (size_t at = 0; (at = r.err.find(": error: U+1F600 has no EUC-JP form\n", at)) != std::string::npos; ++at) ++listed;
  EXPECT_EQ(listed, 4096u);
  EXPECT_NE(r.err.find("nomik:1:16384: error: U+1F600 has no EUC-JP form\n"
                       "nomik: error: holds 904 more characters with no EUC-JP form or bytes that are not UTF-8\n"
                       "nomik: 4097 errors, 0 warnings; nomik.zri: not checked\n"),
            std::string::npos)
      << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
  // Its other findings name columns of the UTF-8 file too (a byte order
  // mark is no column): the "//" at byte 7, at byte 6 in EUC-JP.
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    WriteFile("nomik", mark + "\xE7\xAC\x91 /y//z/\n");
    r = Razerara({"-q", "check", "--no-index"});
    EXPECT_EQ(r.err, "nomik:1:7: warning: empty gloss\nnomik: 0 errors, 1 warning; nomik.zri: not checked\n");
  }
}

TEST(Utf8Input, ALateFaultIsNamedAtItsLineInAPipeAndInAFile) {
  ScratchDir dir;
  // More than one window of lines (4 MB) before the fault.
  std::string dict;
  const std::string line = Utf8("\xB4\xC1 [\xA4\xAB\xA4\xF3] /kan/\n");
  const size_t lines = (size_t(5) << 20) / line.size();
  for (size_t i = 0; i < lines; ++i) dict += line;
  dict += "ok /x/ \U0001F600\n";
  WriteFile("nomik", dict);
  const std::string message =
      "razerara: nomik:" + std::to_string(lines + 1) + ":8: U+1F600 has no EUC-JP form\n";
  RunResult r = Razerara({"-q", "count-chars", "-o", "-"});
  EXPECT_EQ(r.err, message);
  r = RunProgram({"/bin/sh", "-c", std::string("cat nomik | ") + kRazerara + " -q --dict /dev/stdin count-chars -o -"},
                 "");
  EXPECT_EQ(r.err, "razerara: /dev/stdin:" + std::to_string(lines + 1) + ":8: U+1F600 has no EUC-JP form\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Utf8Input, AByteOrderMarkIsNoText) {
  ScratchDir dir;
  const std::string dict = Utf8("\xB4\xC1 [\xA4\xAB\xA4\xF3] /kan/\n\xB4\xC1 [\xA4\xAB\xA4\xF3] /han/\n");
  WriteFile("nomik", "\xEF\xBB\xBF" + dict);
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  RunResult r = Razerara({"-q", "duplicates", "-o", "-"});
  EXPECT_EQ(r.out, Utf8("\xB4\xC1 [\xA4\xAB\xA4\xF3] /han/(") + std::to_string(4 + dict.size() / 2) + ")\n" +
                       Utf8("\xB4\xC1 [\xA4\xAB\xA4\xF3] /kan/(4)\n"));
  r = Razerara({"-q", "count-chars", "-o", "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(Utf8("\xB4\xC1")), std::string::npos);
}

TEST(Utf8Input, TheMenuStillRefusesUtf8) {
  ScratchDir dir;
  WriteFile("nomik", ReadFile(kSample + "/nomik.utf8"));
  WriteFile("wnndict", ReadFile(kSample + "/wnndict"));
  ExpectToolFails("d", "nomik is UTF-8, not EUC-JP! Convert it with iconv -f UTF-8 -t EUC-JP first.\n");
}

TEST(Utf8Input, InputEncodingSaysHowToRead) {
  ScratchDir dir;
  // Bytes that are both: EUC-JP 漢 (B4 C1) is no UTF-8, so the sniff reads
  // EUC-JP; said to be UTF-8 it is refused at its byte.
  WriteFile("nomik", "\xB4\xC1 /k/\n");
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  EXPECT_EQ(Razerara({"-q", "sort", "-o", "-"}).out, "\xB4\xC1 /k/\n");
  RunResult r = Razerara({"-q", "--input-encoding", "utf-8", "sort", "-o", "-"});
  EXPECT_EQ(r.err, "razerara: nomik:1:1: the byte 0xB4 is not UTF-8\n");
  // UTF-8 read as EUC-JP when said so: no conversion.
  WriteFile("nomik", Utf8("\xB4\xC1") + " /k/\n");
  ASSERT_EQ(RunProgram({kRazeraraIndex, "--input-encoding", "euc-jp"}, "").status, 0);
  EXPECT_EQ(Razerara({"-q", "--input-encoding", "euc-jp", "sort", "-o", "-"}).out, Utf8("\xB4\xC1") + " /k/\n");
  r = Razerara({"-q", "--input-encoding", "latin1", "sort"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace

namespace {

// A UTF-8 dictionary beside an index of no whole entry (0 to 3 bytes, a
// file or a pipe) is refused as an EUC-JP one is: a message, status 1.
TEST(Utf8Input, AnIndexOfNoEntryBesideAUtf8Dictionary) {
  ScratchDir dir;
  WriteFile("u8", "\xE6\xBC\xA2 /x/\n");  // 漢, 8 bytes
  for (const std::string zri : {"", "a", "ab", "abc"}) {
    WriteFile("u8.zri", zri);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check"}, {"print", "-o", "-"}, {"lookup", "x"}}) {
      std::vector<std::string> argv = {kRazerara, "-q", "--dict", "u8"};
      argv.insert(argv.end(), command.begin(), command.end());
      const RunResult r = RunProgram(argv, "");
      EXPECT_EQ(r.status, 1) << zri.size() << " bytes, " << command[0] << ": " << r.err;
      if (command[0] == "check") {
        EXPECT_NE(r.err.find("u8.zri: error: is empty, but the dictionary holds 8 bytes"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err, "razerara: u8.zri is empty, but u8 holds 8 bytes! Rebuild it with razerara-index u8.\n");
      }
    }
  }
}

}  // namespace

namespace {

// A UTF-8 file with one stray byte in its first 64 KiB is neither read as
// EUC-JP (mojibake with status 0) nor as UTF-8 unasked: refused, with the
// byte's place and what to do.
TEST(Utf8Input, AUtf8FileWithASlipIsRefusedWithItsPlace) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 30; ++i) text += "\xE6\xBC\xA2\xE5\xAD\x97 [\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98] /kanji/\n";
  text += "ab\xFF /x/\n";  // line 31, column 3
  WriteFile("u", text);
  WriteFile("u.zri", "");
  RunResult r = RunProgram({kRazerara, "-q", "--dict", "u", "print", "-o", "-"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: u looks like UTF-8 but for a byte at line 31, column 3! Read it with --input-encoding "
                   "utf-8 (which names the fault) or --input-encoding euc-jp, or mend it.\n");
  r = RunProgram({kRazerara, "-q", "--dict", "u", "--input-encoding", "utf-8", "print", "-o", "-"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: u:31:3: the byte 0xFF is not UTF-8\n");
  // An EUC-JP file is no such file.
  WriteFile("e", Euc("漢字 [かんじ] /kanji/\n猫 [ねこ] /cat/\n"));
  ASSERT_EQ(RunProgram({kRazeraraIndex, "e"}, "").status, 0);
  EXPECT_EQ(RunProgram({kRazerara, "-q", "--dict", "e", "print", "-o", "-"}, "").status, 0);
}

}  // namespace

namespace {

// duplicates reads a UTF-8 file as it is, and holds its index to it all
// the same: a file whose index has two headword entries swapped (the count
// of headwords unchanged) is refused, not listed without its pair.
TEST(Utf8Input, DuplicatesOfAUtf8FileAsItIs) {
  ScratchDir dir;
  const std::string a = "\xE6\xBC\xA2 [\xE3\x81\x8B\xE3\x82\x93] /Chinese/\n";  // 漢 [かん]
  const std::string b = "\xE7\x8C\xAB /cat/\n";                                   // 猫
  WriteFile("u", a + b + a);
  ASSERT_EQ(RunProgram({kRazeraraIndex, "u"}, "").status, 0);
  RunResult r = RunProgram({kRazerara, "-q", "--dict", "u", "duplicates", "-o", "-"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string line = a.substr(0, a.size() - 1);
  EXPECT_EQ(r.out, line + "(1)\n" + line + "(" + std::to_string(a.size() + b.size() + 1) + ")\n");
  r = RunProgram({kRazerara, "-q", "--dict", "u", "--line-numbers", "duplicates", "-o", "-"}, "");
  EXPECT_EQ(r.out, line + "(1)\n" + line + "(3)\n");

  const std::string zri = ReadFile("u.zri");
  std::vector<uint32_t> e(zri.size() / 4);
  memcpy(e.data(), zri.data(), zri.size());
  const auto second_a = std::find(e.begin() + 1, e.end(), uint32_t(a.size() + b.size() + 1));
  const auto cat = std::find(e.begin() + 1, e.end(), uint32_t(a.size() + 1));
  ASSERT_TRUE(second_a != e.end() && cat != e.end());
  std::iter_swap(second_a, cat);
  WriteFile("u.zri", Entries(e));  // written after the text: its date tells nothing
  r = RunProgram({kRazerara, "-q", "--dict", "u", "duplicates", "-o", "-"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("razerara: u.zri does not fit u: entry ")) << r.err;
}

}  // namespace

namespace {

// Lines ending in CR LF, read as they are: the commands that copy lines
// write them as the EUC-JP file's run with --utf8 does, with LF line ends.
TEST(Utf8Input, CrLfLinesReadAsTheyAre) {
  ScratchDir dir;
  const std::string euc =
      Euc("猫 [ねこ] /cat/\r\n犬 [いぬ] /dog/\r\n猫 [ねこ] /cat/\r\nabc /x\ry/\r\nいぬ /dog/\r\n犬 [いぬ] /dog/\r\n");
  WriteFile("e", euc);
  WriteFile("u", Utf8(euc));
  ASSERT_EQ(RunProgram({kRazeraraIndex, "e"}, "").status, 0);
  ASSERT_EQ(RunProgram({kRazeraraIndex, "u"}, "").status, 0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"sort", "-o", "-"}, {"--line-numbers", "duplicates", "-o", "-"},
        {"--line-numbers", "duplicate-kana", "-o", "-"}, {"print", "-o", "-"}, {"print", "--order", "kana", "-o", "-"}}) {
    std::vector<std::string> e = {kRazerara, "-q", "--dict", "e", "--utf8"}, u = {kRazerara, "-q", "--dict", "u"};
    e.insert(e.end(), command.begin(), command.end());
    u.insert(u.end(), command.begin(), command.end());
    const RunResult re = RunProgram(e, ""), ru = RunProgram(u, "");
    EXPECT_EQ(ru.status, 0) << ru.err;
    EXPECT_EQ(ru.out, re.out) << command[0];
    EXPECT_EQ(ru.out.find("\r\n"), std::string::npos) << command[0];
  }
}

}  // namespace

namespace {

// print's own marks take three bytes in UTF-8 where they take two in
// EUC-JP: a line of nothing but brackets, read as it is, is listed whole,
// as the EUC-JP file's run with --utf8 lists it.
TEST(Utf8Input, ALineOfBracketsListedAsItIs) {
  ScratchDir dir;
  const std::string euc = "a " + std::string(3000, '[') + std::string(3000, ']') + " b /x/\n" +
                          Euc("猫 [ねこ] /cat/\n") + "c [" + std::string(2000, ' ') + "] /y/\n";
  WriteFile("e", euc);
  WriteFile("u", Utf8(euc));
  ASSERT_EQ(RunProgram({kRazeraraIndex, "e"}, "").status, 0);
  ASSERT_EQ(RunProgram({kRazeraraIndex, "u"}, "").status, 0);
  for (const char* tabs : {"--tabs", "--order"}) {
    std::vector<std::string> e = {kRazerara, "-q", "--dict", "e", "--utf8", "print", "-o", "-"};
    std::vector<std::string> u = {kRazerara, "-q", "--dict", "u", "print", "-o", "-"};
    if (std::string(tabs) == "--tabs") {
      e.push_back(tabs), u.push_back(tabs);
    } else {
      e.insert(e.end(), {"--order", "alpha"}), u.insert(u.end(), {"--order", "alpha"});
    }
    const RunResult re = RunProgram(e, ""), ru = RunProgram(u, "");
    EXPECT_EQ(ru.status, 0) << ru.err;
    EXPECT_EQ(ru.out, re.out) << tabs;
    EXPECT_GT(ru.out.size(), 15000u) << tabs;
  }
}

}  // namespace

namespace {

// check reads a UTF-8 file as it is where every character reads so: it
// says what it says of the same file converted (a pipe is converted), the
// same findings at the same columns of the file's bytes, beside a good
// index, a damaged one and one of an earlier text.
TEST(Utf8Input, CheckOfAFileAsItIsSaysWhatItsConversionSays) {
  const std::string text =
      "かな [カナー] /kana/\n"
      "漢字 [kanji] /Chinese characters/\n"
      "語 [ごa] /word//\n"
      "ｶﾅ [ｶﾅ] /half-width/ \n"
      "亜 [亜あ] /kanji in a reading/\n"
      "\x01ctl [こ] /control/\n"
      "あ [] /empty reading/\n"
      " 頭 /begins with a blank/\n"
      "/no headword/\n"
      "４° [しど] /\n"
      "外 [そと /not closed/\n"
      "改 [かい] /carriage return/\r\n"
      "かな [カナー] /kana/\n"
      "丂 [こう] /a character of JIS X 0212/\n"
      "末 [まつ] /no newline/";
  std::string zri;
  {
    ScratchDir dir;
    WriteFile("nomik", text);
    ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
    zri = ReadFile("nomik.zri");
  }
  std::vector<uint32_t> e(zri.size() / 4);
  memcpy(e.data(), zri.data(), zri.size());
  auto with = [&](auto change) {
    std::vector<uint32_t> v = e;
    change(v);
    return Entries(v);
  };
  const uint32_t kanji = uint32_t(text.find("漢字") + 1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"the text and its index", zri},
      {"two entries swapped", with([](std::vector<uint32_t>& v) { std::swap(v[2], v[v.size() - 2]); })},
      {"an entry inside a character", with([&](std::vector<uint32_t>& v) {
         *std::find(v.begin() + 1, v.end(), kanji) += 1;
       })},
      {"an entry at a separator", with([&](std::vector<uint32_t>& v) {
         *std::find(v.begin() + 1, v.end(), kanji) += 6;  // the blank after 漢字
       })},
      {"the last entry cut", zri.substr(0, zri.size() - 4)},
      // Named with the position the builder's entry holds there, in the file.
      {"an entry left out", with([](std::vector<uint32_t>& v) { v.erase(v.begin() + 20); })},
      {"a line added before the index was made",
       with([](std::vector<uint32_t>& v) { v[0] -= 10; })},
  };
  for (const auto& [name, index] : cases) {
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"check"}, {"check", "--format", "json"}, {"check", "--max", "2"},
          {"check", "--no-index"}, {"check", "--index-only"}}) {
      SCOPED_TRACE(name + ", " + how.back());
      ScratchDir dir;
      WriteFile("nomik", text);
      WriteFile("nomik.zri", index);  // written after the text: its date tells nothing
      std::vector<std::string> file = {kRazerara, "-q"}, pipe = {kRazerara, "-q", "--dict", "/dev/stdin", "--index", "nomik.zri"};
      file.insert(file.end(), how.begin(), how.end());
      pipe.insert(pipe.end(), how.begin(), how.end());
      const RunResult f = RunProgram(file, ""), p = RunProgram(pipe, text);
      auto named = [](std::string s) {
        s = std::regex_replace(s, std::regex("razerara-index /dev/stdin nomik\\.zri"), "razerara-index");
        return std::regex_replace(s, std::regex("/dev/stdin"), "nomik");
      };
      EXPECT_EQ(f.status, p.status);
      EXPECT_EQ(f.err, named(p.err));
      EXPECT_EQ(f.out, named(p.out));
      EXPECT_NE(f.err + f.out, "");
    }
  }
}

}  // namespace

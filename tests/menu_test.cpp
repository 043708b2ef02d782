// The menu dialogue and the loading of the dictionary and index.
#include <sys/stat.h>

#include "dict/dict.h"
#include "helpers.h"
#include "shell/exit.h"
#include "shell/state.h"

namespace {

// Tests compare whole output with this text, so every space counts. The prompt ends without a
// newline, which puts the echoed key right after "Function: ".
const std::string kMenu =
    "\n  RAZERARA:  Japanese Dictionary Utility Program.\n"
    "   by the RAZERARA developers, 2026\n"
    "Please indicate which utility function you require: \n\n"
    "   Generate RIVOD file:             (m) \n"
    "   Generate ZARN print file:        (p) \n"
    "   Generate sorted NOMIK file:      (s) \n"
    "   Generate duplicate entry file:   (d) \n"
    "   Generate duplicate kana  file:   (h) \n"
    "   Generate missing kanji file:     (k) \n"
    "   Generate character counts:       (c) \n"
    "   Function: ";

const std::string kLoading = "\nLoading Dictionary & Index.  Please wait.....\n\n";

TEST(Menu, UnrecognisedKeyEndsAfterTheNewline) {
  ScratchDir dir;
  for (std::string key : {"x", "7", "\r", "\n", "\x1b"}) {
    RunResult r = RunTool(key);
    // Only printable ASCII is echoed: "x" gives the menu, then "x" and a newline, while a carriage
    // return or escape gives the menu and the newline alone.
    std::string echo = (key[0] >= 0x20 && key[0] < 0x7F) ? key : "";
    EXPECT_EQ(r.out, kMenu + echo + "\n") << int(key[0]);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_FALSE(FileExists("nomik.prn"));
}

TEST(Menu, EndOfInputReadsAsAnUnrecognisedKey) {
  ScratchDir dir;
  RunResult r = RunTool("");
  EXPECT_EQ(r.out, kMenu + "\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Menu, RowsAreFortyCharacters) {
  size_t from = kMenu.find("   Generate");
  std::string rows = kMenu.substr(from, kMenu.find("   Function") - from);
  // The cut starts at the first row and stops before the prompt, so each row in it ends with a
  // newline and the search always finds one. The blank after the closing parenthesis is part of
  // the 40.
  for (size_t at = 0; at < rows.size();) {
    size_t nl = rows.find('\n', at);
    EXPECT_EQ(nl - at, 40u) << rows.substr(at, nl - at);
    at = nl + 1;
  }
}

TEST(Menu, SmallAndCapitalLettersLoadTheDictionaryFirst) {
  ScratchDir dir;
  for (std::string key : {"m", "M", "p", "P", "s", "S", "d", "D", "h", "H"}) {
    RunResult r = RunTool(key);  // no nomik here: the load reports it
    // This message is expected on standard output, after the loading line, whereas a missing index
    // is reported on the error stream.
    EXPECT_EQ(r.out, kMenu + key + "\n" + kLoading + "\nCannot open dictionary file\n") << key;
    EXPECT_EQ(r.status, 1) << key;
  }
}

TEST(Menu, CharacterKeysDoNotLoadTheDictionary) {
  ScratchDir dir;
  WriteFile("nomik", "x\n");  // and no index at all
  WriteFile("wnndict", "");
  for (std::string key : {"c", "C", "k", "K"}) {
    RunResult r = RunTool(key);
    EXPECT_EQ(r.out.find("Loading"), std::string::npos) << key;
    EXPECT_EQ(r.status, 0) << key << r.err;
  }
  // An unrecognised key also ends with status 0, so these files are what show that the keys
  // reached their functions.
  EXPECT_TRUE(FileExists("nomik.kjc"));
  EXPECT_TRUE(FileExists("nomik.knj"));
}

TEST(Menu, ThroughAPipeOneByteIsOneKeyAndArgumentsChangeNothing) {
  ScratchDir dir;
  // The "k" among the arguments must not be taken as the key: the "q" on standard input decides,
  // with no newline after it.
  for (auto argv : {std::vector<std::string>{kRazerara}, std::vector<std::string>{kRazerara, "--help", "k"}}) {
    RunResult r = RunProgram(argv, "q");
    EXPECT_EQ(r.out, kMenu + "q\n");
    EXPECT_EQ(r.status, 0);
  }
}

// DicLoad through the menu key d, which then writes an empty nomik.dup.
RunResult Load(std::string_view dict, std::string_view zri) {
  WriteFile("nomik", dict);
  WriteFile("nomik.zri", zri);
  return RunTool("d");
}


// The text fills positions 1 to L between two added newlines, and the size counts the first of
// these but not the second. The last case has 9 bytes, its carriage return included, and so
// reports 10.
TEST(DicLoad, ImageIsFramedByNewlinesAndSizeIsLengthPlusOne) {
  struct Case {
    std::string dict;
    std::string size;
  } cases[] = {{"", "1"}, {std::string(1024, 'a'), "1025"}, {"a b\nc d", "8"}, {"a b\r\nc d\n", "10"}};
  ScratchDir dir;
  for (const auto& c : cases) {
    WriteFile("nomik", c.dict);
    WriteFile("nomik.zri", Entries({0}));
    std::string out;
    Console cap("", &out, nullptr);
    State st2(cap);
    DicLoad(st2);
    cap.flush();
    EXPECT_EQ(out, kLoading + "Dictionary size: " + c.size + " bytes.\n");
    const uint32_t L = uint32_t(c.dict.size());
    EXPECT_EQ(st2.diclen, L + 1);
    EXPECT_EQ(st2.dbyte, L + 1);
    EXPECT_EQ(st2.db[0], '\n');
    EXPECT_EQ(st2.db[L + 1], '\n');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(st2.db) + 1, L), c.dict);
    // Reads that run a little past the closing newline must find zeros, not leftover bytes.
    for (uint32_t i = L + 2; i < L + 100; ++i) ASSERT_EQ(st2.db[i], 0);
    EXPECT_EQ(st2.indptr, 0u);
  }
}

// Entry 0 is not counted and an incomplete entry at the end is dropped: the last case has 14
// bytes, which is three whole entries of 4 and so 2 positions. Entry 0 says 9 for a text of 6
// bytes, and the load still accepts it.
TEST(DicLoad, IndexLengths) {
  ScratchDir dir;
  std::string out;
  Console cap("", &out, nullptr);
  struct Case {
    std::string zri;
    uint32_t indptr;
  } cases[] = {{"", 0}, {"\1\0\0", 0}, {Entries({9}), 0}, {Entries({9, 1, 2}) + "\7\7", 2}};
  WriteFile("nomik", "ab cd\n");
  for (const auto& c : cases) {
    WriteFile("nomik.zri", c.zri);
    State st(cap);
    DicLoad(st);
    EXPECT_EQ(st.indptr, c.indptr) << c.zri.size();
    EXPECT_EQ(st.jindex[st.indptr + 1], 0u) << "the entry past the last reads as 0";
  }
}

TEST(DicLoad, LargeIndexIsReadWhole) {
  ScratchDir dir;
  // Entry 0 plus 70000 positions, more than a 16-bit count could hold.
  std::vector<uint32_t> v(70001, 1);
  WriteFile("nomik", "a\n");
  WriteFile("nomik.zri", Entries(v));
  Console cap("", nullptr, nullptr);
  State st(cap);
  DicLoad(st);
  EXPECT_EQ(st.indptr, 70000u);
  EXPECT_EQ(st.jindex[70000], 1u);
}

TEST(DicLoad, Failures) {
  ScratchDir dir;
  // Missing index: loading line and size line first, then the error.
  WriteFile("nomik", "ab\n");
  RunResult r = RunTool("d");
  EXPECT_EQ(r.out, kMenu + "d\n" + kLoading + "Dictionary size: 4 bytes.\n");
  EXPECT_EQ(r.err, "Cannot open nomik.zri! \n");
  EXPECT_EQ(r.status, 1);
  // The load fails before the function of the key creates its output.
  EXPECT_FALSE(FileExists("nomik.dup"));

  struct Case {
    std::vector<uint32_t> entries;
    std::string err;
  } cases[] = {
      {{3, 0}, "Index entry 1 points outside the dictionary! \n"},
      {{3, 1, 3, 4}, "Index entry 3 points outside the dictionary! \n"},
      {{3, 1, 2, 3}, ""},
  };
  // The text has 3 bytes, so positions 1 to 3 are inside it, the last being its newline. Position
  // 0 is the added leading newline and 4 the closing one, and both are refused. The message gives
  // the entry's number, not its position.
  for (const auto& c : cases) {
    r = Load("ab\n", Entries(c.entries));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
  }
}

TEST(DicLoad, UnreadableDictionary) {
  ScratchDir dir;
  // A directory can be opened for reading but not read, which leads to the read error and not to
  // the one for a file that cannot be opened.
  ASSERT_EQ(mkdir("nomik", 0700), 0);
  WriteFile("nomik.zri", Entries({0}));
  ExpectToolFails("d", "Cannot read nomik! \n");
}

}  // namespace

// The menu dialogue: its text, its keys, end of input, arguments.
#include <sys/stat.h>

#include <algorithm>

#include "helpers.h"

namespace {

TEST(Menu, UnrecognisedKeyEndsAfterTheNewline) {
  ScratchDir dir;
  for (std::string key : {"x", "7", "\r", "\n", "\x1b"}) {
    RunResult r = RunTool(key);
    // Only printable ASCII, 0x20 to 0x7E, is expected back on the screen: "x" gives "x" and a
    // newline, while "\x1b" (27) gives the newline alone.
    std::string echo = (key[0] >= 0x20 && key[0] < 0x7F) ? key : "";
    EXPECT_EQ(r.out, kMenu + echo + "\n") << int(key[0]);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // The folder is shared by all the keys above, so one check covers every run.
  EXPECT_FALSE(FileExists("nomik.prn"));
}

TEST(Menu, EndOfInputReadsAsAnUnrecognisedKey) {
  ScratchDir dir;
  RunResult r = RunTool("");
  EXPECT_EQ(r.out, kMenu + "\n");
  EXPECT_EQ(r.status, 0);
}

// The rows the program prints, as a terminal shows them: forty columns.
TEST(Menu, RowsAreFortyCharacters) {
  ScratchDir dir;
  const std::string printed = RunTool("x").out;
  size_t from = printed.find("   Generate");
  ASSERT_NE(from, std::string::npos);
  // The rows are cut from the start of "   Generate" up to, but not including, "   Function".
  std::string rows = printed.substr(from, printed.find("   Function") - from);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 7);
  for (size_t at = 0; at < rows.size();) {
    size_t nl = rows.find('\n', at);
    // The newline is not counted in the forty. The count is of bytes, which equals columns only
    // while the rows are plain ASCII.
    EXPECT_EQ(nl - at, 40u) << rows.substr(at, nl - at);
    at = nl + 1;
  }
}

TEST(Menu, SmallAndCapitalLettersLoadTheDictionaryFirst) {
  ScratchDir dir;
  for (std::string key : {"m", "M", "p", "P", "s", "S", "d", "D", "h", "H"}) {
    RunResult r = RunTool(key);  // no nomik here: the load reports it
    // The key is echoed in the case it was typed, and the loading message comes before the
    // failure, which shows that the load was tried.
    EXPECT_EQ(r.out, kMenu + key + "\n" + kLoading + "\nCannot open dictionary file\n") << key;
    EXPECT_EQ(r.status, 1) << key;
  }
}

TEST(Menu, CharacterKeysDoNotLoadTheDictionary) {
  ScratchDir dir;
  WriteFile("nomik", "x\n");  // and no index at all
  // An empty wnndict is valid input for k, which must still end with status 0.
  WriteFile("wnndict", "");
  for (std::string key : {"c", "C", "k", "K"}) {
    RunResult r = RunTool(key);
    EXPECT_EQ(r.out.find("Loading"), std::string::npos) << key;
    EXPECT_EQ(r.status, 0) << key << r.err;
  }
  EXPECT_TRUE(FileExists("nomik.kjc"));
  EXPECT_TRUE(FileExists("nomik.knj"));
}

TEST(Menu, ThroughAPipeOneByteIsOneKey) {
  ScratchDir dir;
  RunResult r = RunProgram({kRazerara}, "q");
  // The input is one byte with no newline after it; its echo shows that it was taken as the key.
  EXPECT_EQ(r.out, kMenu + "q\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace

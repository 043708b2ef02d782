// Loading the dictionary image and its index: framing, lengths, checks.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helpers.h"
#include "src/dict/dictionary.h"
#include "src/dict/index_file.h"
#include "src/dict/index_builder.h"
#include "src/sys/console.h"

namespace {

// The loading through the menu key s, whose walk reads every entry.
RunResult Load(std::string_view dict, std::string_view zri) {
  WriteFile("nomik", dict);
  WriteFile("nomik.zri", zri);
  return RunTool("s9\n");
}


TEST(LoadDictionary, ImageIsFramedByNewlinesAndSizeIsLengthPlusOne) {
  struct Case {
    std::string dict;
    std::string size;
  } cases[] = {{"", "1"}, {std::string(1024, 'a'), "1025"}, {"a b\nc d", "8"}, {"a b\r\nc d\n", "10"}};
  ScratchDir dir;
  for (const auto& c : cases) {
    WriteFile("nomik", c.dict);
    WriteFile("nomik.zri", Entries({uint32_t(c.dict.size())}));
    std::string out;
    Console cap("", &out, nullptr);
    const Dictionary d = LoadChosenEntries(cap);
    cap.flush();
    EXPECT_EQ(out, kLoading + "Dictionary size: " + c.size + " bytes.\n");
    const uint32_t L = uint32_t(c.dict.size());
    EXPECT_EQ(d.length, L);
    EXPECT_EQ(d.image[0], '\n');
    EXPECT_EQ(d.image[L + 1], '\n');
    EXPECT_EQ(std::string(d.chars() + 1, L), c.dict);
    for (uint32_t i = L + 2; i < L + 100; ++i) ASSERT_EQ(d.image[i], 0);
    EXPECT_EQ(d.last_entry, 0u);
  }
}

TEST(LoadDictionary, IndexLengths) {
  ScratchDir dir;
  std::string out;
  Console cap("", &out, nullptr);
  struct Case {
    std::string dict, zri;
    uint32_t last_entry;
  } cases[] = {{"", "", 0},
               {"", "\1\0\0", 0},
               {"", Entries({0}), 0},
               {"ab cd\n", Entries({6}), 0},
               {"ab /cd/\n", Entries({8, 1, 5}) + "\7\7", 2}};
  for (const auto& c : cases) {
    WriteFile("nomik", c.dict);
    WriteFile("nomik.zri", c.zri);
    const Dictionary d = LoadChosenEntries(cap);
    EXPECT_EQ(d.last_entry, c.last_entry) << c.zri.size();
    EXPECT_EQ(d.index[d.last_entry + 1], 0u) << "the entry past the last reads as 0";
  }
}

TEST(LoadDictionary, LargeIndexIsReadWhole) {
  ScratchDir dir;
  // 70,000 headwords, one a line: "w00000" .. "w69999".
  std::string dict;
  char line[16];
  for (int i = 0; i < 70000; ++i) dict.append(line, size_t(snprintf(line, sizeof line, "w%05d\n", i)));
  WriteIndexedDictionary(dict);
  Console cap("", nullptr, nullptr);
  const Dictionary d = load_dictionary({}, cap);
  EXPECT_EQ(d.last_entry, 70000u);
  EXPECT_EQ(d.index[70000], uint32_t(dict.size()) - 6) << "the last line's headword";
}

TEST(LoadDictionary, Failures) {
  ScratchDir dir;
  // Missing index: loading line and size line first, then the error.
  WriteFile("nomik", "ab\n");
  RunResult r = RunTool("d");
  EXPECT_EQ(r.out, kMenu + "d\n" + kLoading + "Dictionary size: 4 bytes.\n");
  EXPECT_EQ(r.err, "Cannot open nomik.zri! \n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(FileExists("nomik.dup"));

  struct Case {
    std::vector<uint32_t> entries;
    std::string err;
  } cases[] = {
      {{3, 0}, "Index entry 1 points outside the dictionary! \n"},
      {{3, 1, 3, 4}, "Index entry 3 points outside the dictionary! \n"},
      {{3, 1}, ""},
      // An entry inside the headword: no word of the builder's, but s reads
      // the headword lines, all of which the index holds.
      {{3, 1, 2}, ""},
      {{3, 2}, "nomik.zri does not fit nomik: entries for 0 of its 1 headwords! Rebuild it with razerara-index.\n"},
      {{3, 2, 1}, "nomik.zri does not fit nomik: entry 2 is out of order! Rebuild it with razerara-index.\n"},
      {{3, 1, 3}, "nomik.zri does not fit nomik: entry 2 points at a separator! Rebuild it with razerara-index.\n"},
      {{}, "nomik.zri is empty, but nomik holds 3 bytes! Rebuild it with razerara-index.\n"},
      {{4}, "nomik.zri was made for a dictionary of 4 bytes, but nomik holds 3! Rebuild it with razerara-index.\n"},
  };
  for (const auto& c : cases) {
    r = Load("ab\n", Entries(c.entries));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
  }
}

TEST(LoadDictionary, UnreadableDictionary) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("nomik", 0700), 0);
  WriteFile("nomik.zri", Entries({0}));
  ExpectToolFails("d", "Cannot read nomik! \n");
}

}  // namespace

namespace {

// A mapped dictionary that shrinks under the run ends it with a message,
// not a crash.
TEST(LoadDictionaryDeathTest, FileThatShrinksWhileMappedEndsTheRun) {
  ScratchDir dir;
  std::string dict;
  while (dict.size() < 200000) dict += "word" + std::to_string(dict.size()) + " /gloss/\n";
  WriteIndexedDictionary(dict);
  Console con("", nullptr, nullptr);
  const Dictionary d = load_dictionary({}, con);
  ASSERT_EQ(std::string(d.chars() + 1, 10), dict.substr(0, 10));
  EXPECT_EXIT(
      {
        if (truncate("nomik", 0) != 0) _exit(3);
        volatile char c = d.chars()[150000];  // a page the run has not read yet
        (void)c;
        _exit(0);
      },
      testing::ExitedWithCode(1), "nomik changed while it was read!");
}

// Files that cannot be mapped are read: an index whose size is no whole
// number of entries, and a dictionary from a pipe.
TEST(LoadDictionary, FilesThatAreNotMappedAreRead) {
  ScratchDir dir;
  WriteFile("nomik", "ab /cd/\n");
  WriteFile("nomik.zri", Entries({8, 1, 5}) + "\x07");
  Console con("", nullptr, nullptr);
  Dictionary d = load_dictionary({}, con);
  EXPECT_EQ(d.last_entry, 2u);
  EXPECT_EQ(d.index[3], 0u) << "the entry past the last reads as 0";
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("pipe", O_WRONLY);
    if (write(fd, "ab /cd/\n", 8) != 8) _exit(1);
    _exit(0);
  }
  d = load_dictionary({"pipe", "nomik.zri"}, con);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(std::string(d.chars(), 10), "\nab /cd/\n\n");
  EXPECT_EQ(d.length, 8u);
}

// Entries let go of read as before, from the file again; an index that was
// read, not mapped, keeps its memory.
TEST(LoadDictionary, EntriesLetGoOfReadTheSame) {
  for (const bool mapped : {true, false}) {
    ScratchDir dir;
    // 1,500,000 headwords, one a line, and their index.
    std::string dict;
    char line[16];
    for (int i = 0; i < 1500000; ++i) dict.append(line, size_t(snprintf(line, sizeof line, "a%07d\n", i)));
    const std::string zri = build_index_file(dict, false);
    std::vector<uint32_t> v(zri.size() / 4);
    memcpy(v.data(), zri.data(), zri.size());
    WriteFile("nomik", dict);
    WriteFile("nomik.zri", zri + (mapped ? "" : "\x07"));
    Console con("", nullptr, nullptr);
    const Dictionary d = load_dictionary({}, con);
    ASSERT_EQ(d.index_mapped, mapped);
    d.let_go_of_entries(0, 1400000);
    size_t differ = 0;
    for (size_t k = 1; k < v.size(); ++k) differ += d.index[k] != v[k];
    EXPECT_EQ(differ, 0u) << (mapped ? "mapped" : "read");
  }
}

}  // namespace

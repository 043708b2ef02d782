// Keys s, d and h: the sorted files and the two duplicate lists.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <random>

#include "helpers.h"

namespace {

// A dictionary of n lines "w<k> /x/" (k of five digits, so that the lines
// stand in index order) indexed at every line start.
std::string LinesDictionary(int n, std::vector<uint32_t>& starts) {
  std::string dict;
  for (int k = 1; k <= n; ++k) {
    starts.push_back(uint32_t(dict.size() + 1));
    char number[16];
    snprintf(number, sizeof number, "%05d", k);
    dict += "w" + std::string(number) + " /x/\n";
  }
  return dict;
}

int CountLines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

const std::string kSortHead =
    "\n Sorted nomik generation.\n"
    "\nOne or more files will be written called nomikn.srt where n = {1,2,...}\n";
const std::string kAsk = "Specify the maximum number of lines per file: ";

TEST(SortedFiles, Distribution) {
  struct Case {
    int lines;
    std::string res;
    std::vector<int> files;
  } cases[] = {
      {2500, "1000", {999, 1000, 501}},
      {3, "1", {0, 1, 1, 1}},
      {3, "3", {2, 1}},
      {3, "50", {3}},
      {20, "2", {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}},
      {0, "5", {0}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<uint32_t> starts;
    WriteDictionary(LinesDictionary(c.lines, starts), starts);
    RunResult r = RunOnChosenEntries("s" + c.res + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string announced;
    for (size_t f = 1; f <= c.files.size(); ++f) {
      std::string name = "nomik" + std::to_string(f) + ".srt";
      EXPECT_EQ(CountLines(ReadFile(name)), c.files[f - 1]) << c.lines << "/" << c.res << " " << name;
      announced += "Writing file: " + name + " \n";
    }
    EXPECT_FALSE(FileExists("nomik" + std::to_string(c.files.size() + 1) + ".srt"));
    EXPECT_EQ(r.out.substr(r.out.find(kSortHead)), kSortHead + kAsk + "\n" + announced);
  }
}

TEST(SortedFiles, LinesAreCopiedAsTheyStand) {
  ScratchDir dir;
  const std::string dict = "b /y/\r\na [x] /z/\nc /q/";
  // Headwords in index order, among entries inside lines.
  WriteDictionary(dict, {PosOf(dict, "a"), PosOf(dict, "b"), PosOf(dict, "c"), PosOf(dict, "q"), PosOf(dict, "x"),
                         PosOf(dict, "z")});
  RunResult r = RunOnChosenEntries("s100\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("nomik1.srt"), "a [x] /z/\nb /y/\r\nc /q/\n");
}

TEST(SortedFiles, AnswersThatAreNoNumberOfLines) {
  ScratchDir dir;
  std::vector<uint32_t> starts;
  WriteDictionary(LinesDictionary(3, starts), starts);
  const std::string again = "Please give a whole number from 1 to 2147483647.\n" + kAsk;
  RunResult r = RunOnChosenEntries("s0\n-5\nabc\n12x\n2147483648\n\n   \n 2 \n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(r.out.find(kSortHead)), kSortHead + kAsk + again + again + again + again + again + "\n" +
                                                     "Writing file: nomik1.srt \nWriting file: nomik2.srt \n");
  EXPECT_EQ(CountLines(ReadFile("nomik1.srt")), 1);
  r = RunOnChosenEntries("s2147483647\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(CountLines(ReadFile("nomik1.srt")), 3);
}

TEST(SortedFiles, EndOfInputBeforeANumber) {
  for (std::string input : {"s", "s\n\n", "sx\n"}) {
    ScratchDir dir;
    std::vector<uint32_t> starts;
    WriteDictionary(LinesDictionary(3, starts), starts);
    RunResult r = RunOnChosenEntries(input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No number of lines given! \n");
    EXPECT_EQ(r.out.substr(r.out.size() - kAsk.size() - 1), kAsk + "\n");
    EXPECT_FALSE(FileExists("nomik1.srt"));
  }
}

TEST(SortedFiles, CannotOpen) {
  ScratchDir dir;
  std::vector<uint32_t> starts;
  WriteDictionary(LinesDictionary(5, starts), starts);
  ASSERT_EQ(mkdir("nomik3.srt", 0700), 0);
  ExpectToolFails("s2\n", "Cannot open nomik3.srt! \n");
  EXPECT_FALSE(FileExists("nomik1.srt")) << "a failing run leaves no part of its set";
  EXPECT_FALSE(FileExists("nomik2.srt"));
}

// nomik.dup for the dictionary with its line starts, plus any inner
// entries, indexed in the builder's order.
std::string Dup(const std::string& dict, std::vector<uint32_t> extra = {}) {
  std::vector<uint32_t> pos = extra;
  for (size_t at = 0; at < dict.size(); at = dict.find('\n', at) + 1) pos.push_back(uint32_t(at + 1));
  WriteDictionary(dict, InBuilderOrder(dict, pos));
  RunResult r = RunOnChosenEntries("d");
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadFile("nomik.dup");
}

std::string L(const std::string& line, uint32_t pos) { return line + "(" + std::to_string(pos) + ")\r\n"; }

TEST(DuplicateEntries, WorkedExample) {
  ScratchDir dir;
  std::string pad1(998, 'a'), pad2(999, 'b');
  // The two lines at image positions 1000 and 2000.
  const std::string raw = Euc("生 [なま] /raw/"), unproc = Euc("生 [なま] /unprocessed/");
  std::string dict = pad1 + "\n" + raw + "\n";
  dict += std::string(2000 - dict.size() - 2, 'c') + "\n" + unproc + "\n" + Euc("生 [せい] /life/\n");
  ASSERT_EQ(dict.substr(999, raw.size()), raw);
  ASSERT_EQ(dict.substr(1999, unproc.size()), unproc);
  WriteDictionary(dict, {PosOf(dict, Euc("生 [せい]")), 1000, 2000});
  RunResult r = RunOnChosenEntries("d");
  EXPECT_TRUE(r.out.ends_with("\n Duplicate entry generation on file: nomik.dup (may take a while ....)\n"));
  EXPECT_EQ(ReadFile("nomik.dup"), L(raw, 1000) + L(unproc, 2000));
}

TEST(DuplicateEntries, Pairs) {
  struct Case {
    const char* name;
    std::string dict;
    std::vector<int> pairs;  // line numbers (from 0) written, in order (the index's)
  } cases[] = {
      {"readings differ", "a [x] /1/\na [y] /1/\n", {}},
      {"same headword and reading", "a [x] /1/\na [x] /2/\n", {0, 1}},
      {"no reading, different glosses", "a /1/\na /2/\n", {}},
      {"no reading, same line", "a /1/\na /1/\n", {0, 1}},
      {"three in a row", "a [x] /1/\na [x] /2/\na [x] /3/\n", {0, 1, 1, 2}},
      {"case differs", "a [x] /1/\nA [x] /1/\n", {}},
      {"first line keyed XX", "XX] /1/\nb /2/\n", {}},
      {"a line's own at sign", "a@b [x] /1/\na@b [x] /2/\n", {0, 1}},
      {"carriage returns", "a /1/\r\na /1/\r\n", {0, 1}},
      {"lines of brackets alone", "]]\n]\n", {1, 0}},
      {"at sign against a line without bracket", "x@]\nx\n", {1, 0}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<std::string> lines;
    std::vector<uint32_t> starts;
    for (size_t at = 0; at < c.dict.size(); at = c.dict.find('\n', at) + 1) {
      starts.push_back(uint32_t(at + 1));
      lines.push_back(c.dict.substr(at, c.dict.find('\n', at) - at));
    }
    std::string want;
    for (int k : c.pairs) want += L(lines[size_t(k)], starts[size_t(k)]);
    EXPECT_EQ(Dup(c.dict), want) << c.name;
  }
}

// Entries inside lines stand between two line starts only where all their
// 20 key bytes agree: such entries do not break a run.
TEST(DuplicateEntries, EntriesInsideLinesDoNotBreakARun) {
  ScratchDir dir;
  const std::string a20(20, 'a'), line = a20 + "x /" + a20 + "y/";
  const std::string dict = line + "\n" + line + "\n";
  const uint32_t second = uint32_t(line.size() + 2);
  const std::vector<uint32_t> inner = {PosOf(dict, a20 + "y"), PosOf(dict, a20 + "y", 1)};
  ASSERT_EQ(InBuilderOrder(dict, {1, second, inner[0]}), (std::vector<uint32_t>{1, inner[0], second}));
  EXPECT_EQ(Dup(dict, inner), L(line, 1) + L(line, second));
}

// A pair whose two lines lie many shares apart, with only entries inside
// lines between them, is still one pair; and a line after the run pairs
// with the second, not with anything inside the run.
TEST(DuplicateEntries, PairAcrossEntriesInsideLines) {
  ScratchDir dir;
  const std::string a20(20, 'a');
  std::string line = a20 + " /";
  for (int i = 0; i < 20000; ++i) line += a20 + "/";
  const std::string dict = line + "\n" + line + "\n" + a20 + "b /r/\n";
  std::vector<uint32_t> entries;
  for (size_t at = 0; at < dict.size(); at = dict.find(a20, at) + 1) {
    if (dict.find(a20, at) == std::string::npos) break;
    entries.push_back(uint32_t(dict.find(a20, at) + 1));
  }
  entries = InBuilderOrder(dict, entries);
  const uint32_t second = uint32_t(line.size() + 2);
  ASSERT_EQ(entries.size(), 40003u);
  ASSERT_EQ(entries[20001], second) << "20000 entries inside the first line come between";
  WriteDictionary(dict, entries);
  const RunResult r = RunOnChosenEntries("d");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("nomik.dup"), L(line, 1) + L(line, second));
}

// nomik.dup as a plain walk from entry to entry finds it: a headword line
// (an entry after a newline) pairs with the headword line before it when
// their keys, the text up to the first "]" after any leading ones or else
// the line and an at sign, are equal.
std::string PlainDup(const std::string& dict, const std::vector<uint32_t>& entries) {
  const std::string img = "\n" + dict;
  auto key = [&](uint32_t pos) {
    size_t from = pos;
    while (img[from] == ']') ++from;
    const size_t nl = img.find('\n', from), br = img.find(']', from);
    return br < nl ? img.substr(from, br - from) : img.substr(from, nl - from) + "@";
  };
  std::string out;
  std::optional<uint32_t> last;
  for (uint32_t pos : entries) {
    if (img[pos - 1] != '\n') continue;
    if (last && key(*last) == key(pos)) {
      for (uint32_t p : {*last, pos}) out += L(img.substr(p, img.find('\n', p) - p), p);
    }
    last = pos;
  }
  return out;
}

// Dictionaries of a few MB, shared among the cores, with lines of every
// length from none up, many of them short (two lines that start within
// four bytes, runs of dozens of lines in 256 bytes), keys that repeat, and
// entries at line starts and at the bytes just after them.
TEST(DuplicateEntries, AgreesWithAPlainWalk) {
  ScratchDir dir;
  std::mt19937 rng(7);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const char* const words[] = {"a", "b", "ab", "]a", "a@", "", "ba", "]"};
  for (int round = 0; round < 2; ++round) {
    std::string dict;
    std::vector<std::pair<std::string, uint32_t>> keyed;  // (the line's own text, an entry)
    while (dict.size() < (round == 0 ? 3000000u : 1200000u)) {
      std::string line = words[pick(8)];
      if (pick(2)) line += " [" + std::string(1, char('x' + pick(3))) + "]";
      if (pick(4) == 0) line += " /" + std::string(size_t(pick(round == 0 ? 300 : 8)), 'g') + "/";
      const uint32_t pos = uint32_t(dict.size() + 1);
      dict += line + "\n";
      keyed.push_back({line, pos});
      for (uint32_t k = 1; k <= 3 && k <= line.size(); ++k) {
        if (pick(3) == 0) keyed.push_back({line, pos + k});
      }
    }
    // In the builder's order, as an index keeps them; entries inside lines
    // only where a word may start.
    std::vector<uint32_t> entries;
    for (const auto& k : keyed) {
      if (MayStartWord(dict, k.second)) entries.push_back(k.second);
    }
    entries = InBuilderOrder(dict, entries);
    WriteDictionary(dict, entries);
    const RunResult r = RunOnChosenEntries("d");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string want = PlainDup(dict, entries);
    EXPECT_GT(want.size(), 100000u);
    EXPECT_TRUE(ReadFile("nomik.dup") == want) << "round " << round;
  }
}

TEST(DuplicateEntries, CannotOpen) {
  ScratchDir dir;
  WriteDictionary("a /b/\n", {1});
  ASSERT_EQ(mkdir("nomik.dup", 0700), 0);
  RunResult r = RunOnChosenEntries("d");
  EXPECT_NE(r.out.find("(may take a while ....)\n"), std::string::npos);
  EXPECT_EQ(r.err, "Cannot open nomik.dup! \n");
  EXPECT_EQ(r.status, 1);
}

// nomik.duh for entries given as (utf-8 word, occurrence), indexed in the
// builder's order.
std::string Duh(const std::string& dict, const std::vector<std::pair<std::string, int>>& entries) {
  std::vector<uint32_t> pos;
  for (const auto& [w, n] : entries) pos.push_back(PosOf(dict, Euc(w), n));
  WriteDictionary(dict, InBuilderOrder(dict, pos));
  RunResult r = RunOnChosenEntries("h");
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadFile("nomik.duh");
}

TEST(DuplicateKana, Runs) {
  ScratchDir dir;
  const std::string a = Euc("すし /sushi/"), b = Euc("寿司 [すし] /sushi/"), c = Euc("鮨 [すし] /fish/");
  const std::string dict =
      a + "\n" + b + "\n" + c + "\n" + Euc("スシ /katakana/\n犬 [いぬ] /dog/\nいぬ /inu/\n鮓 /すし/\n");
  const uint32_t pa = 1, pb = PosOf(dict, Euc("すし"), 1), pc = PosOf(dict, Euc("すし"), 2);
  // Two in a row: the earlier one first.
  EXPECT_EQ(Duh(dict, {{"すし", 0}, {"すし", 1}}), L(a, pa) + L(b, pb));
  // Three: the first is paired with each later one ("すし] /f" sorts
  // before "すし] /s").
  EXPECT_EQ(Duh(dict, {{"すし", 0}, {"すし", 1}, {"すし", 2}}), L(a, pa) + L(c, pc) + L(a, pa) + L(b, pb));
  // Hiragana and katakana differ; a kanji headword qualifies by its reading.
  EXPECT_EQ(Duh(dict, {{"すし", 0}, {"スシ", 0}, {"いぬ", 0}, {"いぬ", 1}}),
            L(Euc("いぬ /inu/"), PosOf(dict, Euc("いぬ"), 1)) + L(Euc("犬 [いぬ] /dog/"), PosOf(dict, Euc("いぬ"))));
  // Entries that do not qualify (kana inside a gloss, "すし/" sorting
  // between "すし " and "すし]"; kanji, gloss words) do not break a run.
  EXPECT_EQ(Duh(dict, {{"すし", 0}, {"寿司", 0}, {"sushi", 1}, {"すし", 3}, {"すし", 1}}), L(a, pa) + L(b, pb));
}

// Two equal words with a different qualifying word between them: no index
// the builder makes holds them so, and the walk refuses it.
TEST(DuplicateKana, IndexOutOfOrderIsRefused) {
  ScratchDir dir;
  const std::string dict = Euc("すし /sushi/\nいぬ /inu/\n寿司 [すし] /sushi/\n");
  WriteDictionary(dict, {1, PosOf(dict, Euc("いぬ")), PosOf(dict, Euc("すし"), 1)});
  ExpectToolFails("h", "nomik.zri does not fit nomik: entry 2 is out of order! Rebuild it with razerara-index.\n");
  EXPECT_FALSE(FileExists("nomik.duh"));
}

TEST(DuplicateKana, HeadwordEqualToItsOwnReading) {
  ScratchDir dir;
  const std::string line = Euc("あい [あい] /x@y/");
  const std::string dict = line + "\r\n";
  EXPECT_EQ(Duh(dict, {{"あい", 0}, {"あい", 1}}), L(line + "\r", 1) + L(line + "\r", PosOf(dict, Euc("あい"), 1)));
  WriteDictionary(dict, {});
  EXPECT_EQ(RunOnChosenEntries("h").status, 0);
  EXPECT_EQ(ReadFile("nomik.duh"), "");
}

// Walks long enough to be shared among workers over several rounds: runs
// of equal words that cross from one share to the next are found as in a
// walk from entry to entry, and entries inside lines are passed over.
TEST(DuplicateLists, LongWalks) {
  ScratchDir dir;
  std::string dict, dup, duh, srt;
  std::vector<uint32_t> entries;
  for (int i = 0; i < 60000; ++i) {
    // Three hiragana of a number of its own, so that words differ by line
    // and ascend as the lines do (no byte 0xA5, which the key takes as 0xA4).
    std::string word = {'\xA4', char(0xA6 + i / 2310), '\xA4', char(0xA6 + i / 30 % 77),
                        '\xA4', char(0xA6 + i % 30)};
    const int copies = i % 7 == 0 ? 3 : 1;
    std::string first_line;
    uint32_t first_pos = 0, prev_pos = 0;
    std::string prev_line;
    for (int c = 0; c < copies; ++c) {
      const uint32_t pos = uint32_t(dict.size() + 1);
      const std::string line = word + " [x] /g" + std::to_string(i) + "-" + std::to_string(c) + "/";
      dict += line + "\n";
      entries.push_back(pos);
      entries.push_back(uint32_t(pos + line.find('g')));  // a gloss word: never a headword
      srt += line + "\n";
      if (c == 0) {
        first_line = line;
        first_pos = pos;
      } else {
        dup += L(prev_line, prev_pos) + L(line, pos);
        duh += L(first_line, first_pos) + L(line, pos);
      }
      prev_line = line;
      prev_pos = pos;
    }
  }
  WriteDictionary(dict, InBuilderOrder(dict, entries));
  RunResult r = RunOnChosenEntries("d");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile("nomik.dup") == dup);
  r = RunOnChosenEntries("h");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile("nomik.duh") == duh);
  r = RunOnChosenEntries("s1000000\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile("nomik1.srt") == srt);
}

}  // namespace

// lookup: the lines that hold a word, against a plain search of the lines.
#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "helpers.h"

namespace {

// The words of a line as the index builder takes them, read plainly here:
// the headword (to its first blank), the reading (in the first brackets
// before the first slash), and the gloss words (runs of two or more ASCII
// letters, stop words left out).
std::vector<std::string> WordsOf(const std::string& line) {
  std::vector<std::string> words;
  words.push_back(line.substr(0, line.find_first_of(" /[")));
  const size_t slash = line.find('/');
  const size_t open = line.find('[');
  if (open != std::string::npos && open < slash) words.push_back(line.substr(open + 1, line.find(']', open) - open - 1));
  const std::set<std::string> stop = {"a",  "an", "and", "as", "at", "be", "by", "for",
                                      "in", "is", "it", "of",  "on", "or", "the", "to"};
  auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  for (size_t i = slash == std::string::npos ? line.size() : slash; i < line.size();) {
    if (!letter(line[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < line.size() && letter(line[j])) ++j;
    std::string w = line.substr(i, j - i), low = w;
    for (char& c : low) c = char(c | 0x20);
    const bool after_digit = i > 0 && line[i - 1] >= '0' && line[i - 1] <= '9';
    if (w.size() >= 2 && !after_digit && !stop.count(low)) words.push_back(w);
    i = j;
  }
  return words;
}

// Capitals as small letters, katakana as hiragana.
std::string Fold(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c | 0x20);
    if (c == '\xA5') c = '\xA4';
  }
  return s;
}

// The lines of the dictionary that a plain search finds, in the order of
// the first index entry that holds the word.
std::string PlainSearch(const std::string& dict, const std::string& key, bool prefix) {
  const std::string zri = ReadFile("nomik.zri");
  const std::string img = "\n" + dict;
  std::set<size_t> seen;
  std::string out;
  for (size_t k = 1; k < zri.size() / 4; ++k) {
    uint32_t pos;
    memcpy(&pos, zri.data() + 4 * k, 4);
    const size_t start = img.rfind('\n', pos - 1) + 1;
    const std::string line = img.substr(start, img.find('\n', pos) - start);
    if (seen.count(start)) continue;
    for (const std::string& w : WordsOf(line)) {
      const std::string f = Fold(w), fk = Fold(key);
      const bool match = prefix ? f.compare(0, fk.size(), fk) == 0 && f.size() >= fk.size() : f == fk;
      // The word at this entry: the line's word that stands at pos.
      if (match && img.compare(pos, w.size(), w) == 0) {
        seen.insert(start);
        out += line + "\n";
        break;
      }
    }
  }
  return out;
}

TEST(Lookup, AgreesWithAPlainSearch) {
  ScratchDir dir;
  const std::string dict = Euc(
      "cat /neko/\n"
      "Cat /a capital one/\n"
      "catalog /list/\n"
      "猫 [ねこ] /cat/feline/\n"
      "ねこ /cat (kana)/\n"
      "ネコ /cat (katakana)/\n"
      "子猫 [こねこ] /kitten/\n"
      "漢字 [かんじ] /Chinese characters/\n"
      "かんじ /feeling/\n"
      "感じ [かんじ] /feeling/sense/\n"
      "concatenate /join/\n");
  WriteIndexedDictionary(dict);
  struct Case {
    std::string word;  // EUC-JP
    bool prefix;
  } cases[] = {
      {"cat", false},       {"CAT", false},        {"ca", true},           {"cat", true},
      {Euc("ねこ"), false}, {Euc("ネコ"), false},   {Euc("猫"), false},     {Euc("か"), true},
      {Euc("かんじ"), false}, {"feeling", false},   {Euc("こねこ"), false}, {"join", false},
  };
  for (const Case& c : cases) {
    // In the C locale: words and lines in EUC-JP.
    std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=C", kRazerara, "-q", "lookup"};
    if (c.prefix) argv.push_back("--prefix");
    argv.push_back(c.word);
    const RunResult r = RunProgram(argv, "");
    const std::string want = PlainSearch(dict, c.word, c.prefix);
    ASSERT_FALSE(want.empty()) << Utf8(c.word);
    EXPECT_EQ(r.status, 0) << Utf8(c.word) << ": " << r.err;
    EXPECT_EQ(Utf8(r.out), Utf8(want)) << Utf8(c.word) << (c.prefix ? " --prefix" : "");
  }
  // Nothing matched: status 1, as grep.
  RunResult r = RunProgram({"/usr/bin/env", "LC_ALL=C", kRazerara, "-q", "lookup", "dog"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // Words given in UTF-8 in a UTF-8 locale, and the lines shown in UTF-8.
  r = RunProgram({"/usr/bin/env", "LC_ALL=C.UTF-8", kRazerara, "-q", "lookup", "ネコ"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Utf8(PlainSearch(dict, Euc("ねこ"), false)));
  // Several words: each line once.
  r = RunProgram({"/usr/bin/env", "LC_ALL=C", kRazerara, "-q", "lookup", "cat", "feline"}, "");
  EXPECT_EQ(Utf8(r.out), Utf8(PlainSearch(dict, "cat", false)));
}

// --contains: every line that holds the word anywhere, capitals and
// katakana folded as lookup folds them, in file order, on EUC-JP and UTF-8
// text alike; a match inside a character is none.
TEST(Lookup, ContainsFindsTheWordAnywhere) {
  ScratchDir dir;
  const std::string utf8 =
      "東京 [とうきょう] /Tokyo (capital)/\n"
      "京都 [きょうと] /Kyoto/\n"
      "トーキョー /tokyo, as it is said/\n"
      "漢字 [かんじ] /Chinese characters/\n"
      "常用漢字 [じょうようかんじ] /kanji in common use/\n"
      "カンジ /feeling (katakana)/\n"
      "xyzTOKYOxyz /one word/\n";
  const struct {
    std::string word;
    std::string lines;  // the line numbers found, in order
  } cases[] = {{"tokyo", "1 3 7"}, {"TOKYO", "1 3 7"}, {"京", "1 2"}, {"かん", "4 5 6"}, {"カン", "4 5 6"},
               {"漢字", "4 5"},    {"nothing", ""},  {"/\n京都", ""}};  // no line holds a newline
  for (const bool as_utf8 : {false, true}) {
    WriteFile("nomik", as_utf8 ? utf8 : Euc(utf8));
    ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
    for (const auto& c : cases) {
      const RunResult r = RunProgram({"/usr/bin/env", "LC_ALL=C.UTF-8", kRazerara, "-q", "lookup", "--contains", c.word}, "");
      std::string numbers;
      std::istringstream out(r.out);
      for (std::string line; std::getline(out, line);) {
        const size_t at = utf8.find(line + "\n");
        numbers += (numbers.empty() ? "" : " ") + std::to_string(std::count(utf8.begin(), utf8.begin() + long(at), '\n') + 1);
      }
      EXPECT_EQ(numbers, c.lines) << c.word << (as_utf8 ? " (UTF-8)" : " (EUC-JP)");
      EXPECT_EQ(r.status, c.lines.empty() ? 1 : 0) << c.word;
    }
  }
}

// A UTF-8 dictionary (with a byte order mark and without) answers as its
// EUC-JP twin, though only the lines a search reads are converted.
TEST(Lookup, Utf8DictionaryAnswersAsItsEucJpTwin) {
  ScratchDir dir;
  const std::string utf8 =
      "cat /neko/\nCat /a capital one/\ncatalog /list/\n猫 [ねこ] /cat/feline/\nねこ /cat (kana)/\n"
      "ネコ /cat (katakana)/\n子猫 [こねこ] /kitten/\n漢字 [かんじ] /Chinese characters/\n"
      "常用漢字 [じょうようかんじ] /kanji in common use/\nかんじ /feeling/\n感じ [かんじ] /feeling/sense/\n";
  WriteIndexedDictionary(Euc(utf8));
  const struct {
    std::string word;
    bool prefix;
  } cases[] = {{"cat", false}, {"CAT", false}, {"ca", true}, {"ネコ", false}, {"猫", false},
               {"か", true},   {"かんじ", false}, {"feeling", false}, {"kitten", false}};
  std::vector<std::string> wants;
  for (const auto& c : cases) wants.push_back(Utf8(PlainSearch(Euc(utf8), Euc(c.word), c.prefix)));
  // A word in romaji: its own lines, then those of its kana not among them.
  std::string romaji = Utf8(PlainSearch(Euc(utf8), "kanji", false));
  std::istringstream kana(Utf8(PlainSearch(Euc(utf8), Euc("かんじ"), false)));
  for (std::string line; std::getline(kana, line);) {
    if (romaji.find(line + "\n") == std::string::npos) romaji += line + "\n";
  }
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    WriteFile("nomik", mark + utf8);
    ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
    for (size_t k = 0; k < std::size(cases); ++k) {
      std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=C.UTF-8", kRazerara, "-q", "lookup"};
      if (cases[k].prefix) argv.push_back("--prefix");
      argv.push_back(cases[k].word);
      const RunResult r = RunProgram(argv, "");
      EXPECT_EQ(r.status, 0) << cases[k].word << ": " << r.err;
      EXPECT_EQ(r.out, wants[k]) << cases[k].word << (mark.empty() ? "" : " (with a mark)");
    }
    // Romaji as kana, and a word anywhere in the lines.
    RunResult r = RunProgram({kRazerara, "-q", "lookup", "kanji"}, "");
    EXPECT_EQ(r.out, romaji);
    r = RunProgram({kRazerara, "-q", "lookup", "--contains", "漢字"}, "");
    EXPECT_EQ(r.out, "漢字 [かんじ] /Chinese characters/\n常用漢字 [じょうようかんじ] /kanji in common use/\n");
  }
}

// The index of a UTF-8 dictionary is held to the text as every index is,
// on the lines the search reads.
TEST(Lookup, Utf8IndexThatDoesNotFitIsRefused) {
  ScratchDir dir;
  std::string utf8;
  for (int k = 0; k < 200; ++k) utf8 += "語" + std::to_string(1000 + k) + " [ご] /word number " + std::to_string(k) + "/\n";
  WriteFile("nomik", utf8);
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  const std::string good = ReadFile("nomik.zri");
  auto lookup = [](const std::string& word) { return RunProgram({kRazerara, "-q", "lookup", word}, ""); };
  ASSERT_EQ(lookup("number").status, 0);
  const size_t n = good.size() / 4 - 1;
  // Two entries in the middle swapped: the first step of every search.
  std::string swapped = good;
  const size_t mid = (n + 2) / 2;
  for (int b = 0; b < 4; ++b) std::swap(swapped[4 * mid + b], swapped[4 * (mid + 1) + b]);
  // The last entries cut off: whole up to its last entry.
  const std::string cut = good.substr(0, good.size() - 40);
  const struct {
    const char* name;
    std::string index;
    std::string word;
  } cases[] = {{"entries out of order", swapped, "number"},
               {"an index cut short, a word past its end", cut, "腕"},
               {"an empty index", "", "number"},
               {"an index of three bytes", good.substr(0, 3), "number"}};
  for (const auto& c : cases) {
    WriteFile("nomik.zri", c.index);
    const RunResult r = lookup(c.word);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
    EXPECT_NE(r.err.find("razerara-index"), std::string::npos) << c.name << ": " << r.err << r.out;
    EXPECT_EQ(r.out, "") << c.name;
  }
  // The dictionary edited after its index was made.
  WriteFile("nomik.zri", good);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile("nomik", "新 [しん] /new/\n" + utf8);
  const RunResult r = lookup("number");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("Rebuild it with razerara-index"), std::string::npos) << r.err;
}

}  // namespace

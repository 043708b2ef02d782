// lookup: the lines that hold a word, against a plain search of the lines.
#include <set>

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

}  // namespace

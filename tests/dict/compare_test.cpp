// The two key comparisons and the binary search for a run of entries.
#include <algorithm>

#include "helpers.h"
#include "src/dict/compare.h"
#include "src/dict/dictionary.h"
#include "src/dict/image.h"
#include "src/dict/index_file.h"

namespace {

// Checks the comparison of readings, the comparison of a key with an indexed word, and the search
// for the start of a run. Readings are passed in directly and are also compared with a
// byte-by-byte reference. For the rest, an Image frames a text, adds an index and points a
// Dictionary at both; compare_key_at gets the address of one word, while find_run_start gets the
// Dictionary and returns an entry number. Positions in the search cases must be listed in key
// order.
struct ReadingCase {
  const char* name;
  std::string wnn, nomik;
  int expect;
};

TEST(CompareReadings, Table) {
  const ReadingCase cases[] = {
      {"two empty readings", "", "", 0},
      {"shorter sorts first, unfolded", "\xA4\xA2", "\xA4\xA2\xA4\xA4", -164},
      {"katakana equals hiragana", "\xA5\xA2", "\xA4\xA2", 0},
      {"small u (trail A5) equals i", "\xA4\xA5", "\xA4\xA4", 0},
      {"katakana small u equals hiragana i", "\xA5\xA5", "\xA4\xA4", 0},
      {"only 20 bytes count", std::string(20, 'a') + "x", std::string(20, 'a') + "y", 0},
      {"difference at byte 19", std::string(19, 'a') + "b", std::string(19, 'a') + "c", -1},
      {"no case folding", "A", "a", 'A' - 'a'},
      {"sentinel after kana", "\xFF", "\xA4\xA2", 0xFF - 0xA4},
      {"marked reading first", "\xA4\xA2\x01\xC1", "\xA4\xA2\xB4\xC1", 1 - 0xB4},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_readings(c.wnn, c.nomik), c.expect) << c.name;
}

// Against the rule written out plainly, byte by byte, on many readings of
// a few bytes that matter: zero, the two kana lead bytes, others.
TEST(CompareReadings, AgreesWithThePlainRule) {
  // A missing byte reads as 0, and the test for 0 comes before the folding. The order shows in the
  // result: "\xA5" against an empty reading gives 165, where folding first would give 164.
  auto plain = [](const std::string& a, const std::string& b) {
    for (size_t i = 0; i < 20; ++i) {
      unsigned c1 = i < a.size() ? (unsigned char)a[i] : 0, c2 = i < b.size() ? (unsigned char)b[i] : 0;
      if (c1 == 0 || c2 == 0) return int(c1) - int(c2);
      if (c1 == 0xA5) c1 = 0xA4;
      if (c2 == 0xA5) c2 = 0xA4;
      if (c1 != c2) return int(c1) - int(c2);
    }
    return 0;
  };
  const char bytes[] = {'\0', '\xA4', '\xA5', '\xA2', 'a'};
  Rng next{7};
  for (int k = 0; k < 200000; ++k) {
    std::string a, b;
    // Lengths above 20 are wanted too, because differences past that limit must not count.
    const uint32_t la = next(24), lb = next(24);
    for (uint32_t i = 0; i < la; ++i) a += bytes[next(5)];
    // Unrelated readings would often part at the first byte, leaving later ones untested. With la
    // 10 and a draw of 6, b starts with the first 6 bytes of a and is then filled up to lb if that
    // is longer.
    b = a.substr(0, std::min(la, next(24)));  // often a common beginning
    while (b.size() < lb) b += bytes[next(5)];
    ASSERT_EQ(compare_readings(a, b), plain(a, b)) << k;
  }
}

// An image and index in memory, without any file.
struct Image {
  std::vector<uint8_t> img;
  std::vector<uint32_t> index;
  Dictionary d;
  explicit Image(const std::string& text, std::vector<uint32_t> positions) {
    img = image_of(text);
    index = {uint32_t(text.size())};
    index.insert(index.end(), positions.begin(), positions.end());
    // Counted before the zeros are appended. Entry 0 holds the text's length and is no word, so
    // three positions give 3.
    d.last_entry = uint32_t(index.size() - 1);
    index.resize(index.size() + 25, 0);
    d.image = img.data();
    d.length = uint32_t(text.size());
    d.index = index.data();
  }
  // The result has the sign of key minus text, so it is below 0 when the key sorts first.
  int Compare(const std::string& key, uint32_t entry) { return compare_key_at(key, d.image + d.index[entry]); }
};

TEST(CompareKeyAt, Table) {
  // Words at positions 1 (ab ...), 6 (Apple), 12 (hiragana), 17 (kanji).
  Image im("ab c\nApple\n\xA4\xA2\xA4\xA4\n\xB4\xC1\n", {1, 6, 12, 17});
  EXPECT_EQ(im.Compare("", 1), 0) << "empty key matches every text";
  EXPECT_EQ(im.Compare("a", 2), 0) << "capital A taken as small a";
  EXPECT_EQ(im.Compare("abc", 1), 'c' - ' ') << "the blank after the word is compared";
  EXPECT_EQ(im.Compare("ab", 1), 0);
  EXPECT_EQ(im.Compare("\xA4", 3), 0) << "kana run key";
  EXPECT_EQ(im.Compare("\xA5\xA2", 3), 0) << "0xA5 taken as 0xA4";
  EXPECT_LT(im.Compare("\xA4", 4), 0) << "kanji sorts after the kana key";
  EXPECT_GT(im.Compare("\xA4", 1), 0) << "ASCII sorts before the kana key";
  // The word starts at 17, its own newline is at 19, the closing one at 20 and the first zero at
  // 21. Four key bytes match, then the zero meets the first z and the result is 0.
  EXPECT_EQ(im.Compare("\xB4\xC1\n\nzzz", 4), 0) << "past the closing newline the zero bytes end it";
}

TEST(FindRunStart, FindsTheFirstEntryOfTheRun) {
  // Sorted words: "b", "c", then three kana, then a kanji.
  std::string text = "b\nc\n\xA4\xA2\n\xA5\xA4\n\xA4\xA6\n\xB4\xC1\n";
  Image im(text, {1, 3, 5, 8, 11, 14});
  EXPECT_EQ(find_run_start(im.d, 0xA4), 3u);
  EXPECT_EQ(find_run_start(im.d, 'c'), 2u);
  // A result of 1 does not prove a hit, since a run that begins at entry 1 gives the same number.
  EXPECT_EQ(find_run_start(im.d, 'a'), 1u) << "no word begins with a";
}

TEST(FindRunStart, RunReachingEntryOneAndEmptyIndex) {
  Image kana("\xA4\xA2\n\xA4\xA4\n\xB4\xC1\n", {1, 4, 7});
  EXPECT_EQ(find_run_start(kana.d, 0xA4), 1u);
  Image none("\n", {});  // a text of no words
  EXPECT_EQ(find_run_start(none.d, 0xA4), 1u);
}

// A long run: the first entry is found from a hit anywhere inside it.
TEST(FindRunStart, LongRunsFromEveryStart) {
  for (int before : {0, 1, 2, 7, 100}) {
    for (int run : {1, 2, 3, 64, 1000}) {
      std::string text;
      std::vector<uint32_t> pos;
      for (int i = 0; i < before; ++i) {
        // The image starts with a newline, so the next word stands at the text's size plus 1. With
        // before 2 and run 3 the positions are 1, 3, 5, 8, 11 and 14, and the run starts at entry
        // 3.
        pos.push_back(uint32_t(text.size() + 1));
        text += "a\n";
      }
      for (int i = 0; i < run; ++i) {
        pos.push_back(uint32_t(text.size() + 1));
        text += "\xA4\xA2\n";
      }
      // A kanji closes the run, so the search also has an entry above it to rule out.
      pos.push_back(uint32_t(text.size() + 1));
      text += "\xB4\xC1\n";
      Image im(text, pos);
      EXPECT_EQ(find_run_start(im.d, 0xA4), uint32_t(before + 1)) << before << " " << run;
    }
  }
}

}  // namespace

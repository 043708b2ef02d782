// The wide byte scans give the results of the plain ones.
#include <random>

#include "src/dict/byte_scan.h"
#include "helpers.h"

namespace {

// Random text over a small alphabet rich in the bytes the scans stop at,
// with spare bytes after it as the image has.
std::vector<uint8_t> RandomText(std::mt19937& rng, size_t n) {
  static const uint8_t kBytes[] = {'a', 'b', ' ', '[', ']', '/', '\n', '\r', '\t', 0x1F, 0x20, 0x21,
                                   0x7F, 0x80, 0xA4, 0xA5, 0xFF, 0x00, 'Z', '.'};
  std::vector<uint8_t> t(n + 32, '\n');
  for (size_t i = 0; i < n; ++i) t[i] = rng() % 4 ? 'x' : kBytes[rng() % sizeof kBytes];
  return t;
}

TEST(Scans, WideFormsAgreeWithPlainForms) {
  std::mt19937 rng(42);
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % 100;
    std::vector<uint8_t> t = RandomText(rng, n);
    for (size_t from = 0; from <= n; ++from) {
      const uint8_t* p = t.data() + from;
      const uint8_t* e = t.data() + n;
      ASSERT_EQ(AsciiRunWide(p, e), AsciiRunPlain(p, e)) << round << " " << from;
      ASSERT_EQ(HighRunWide(p, e), HighRunPlain(p, e)) << round << " " << from;
      ASSERT_EQ(PlainRunWide(p, 0x20), PlainRunPlain(p, 0x20)) << round << " " << from;
      ASSERT_EQ(PlainRunWide(p, 0x1F), PlainRunPlain(p, 0x1F)) << round << " " << from;
      ASSERT_EQ(KeyRunWide(p), KeyRunPlain(p)) << round << " " << from;
      ASSERT_EQ(PrintableRunWide(p, e), PrintableRunPlain(p, e)) << round << " " << from;
      ASSERT_EQ(NewlinesWide(p, e), NewlinesPlain(p, e)) << round << " " << from;
      const KeyMarks wide = KeyMarksWide(p, e), plain = KeyMarksPlain(p, e);
      ASSERT_EQ(wide.stop, plain.stop) << round << " " << from;
      ASSERT_EQ(wide.head_end, plain.head_end) << round << " " << from;
      ASSERT_EQ(wide.open, plain.open) << round << " " << from;
      ASSERT_EQ(wide.close, plain.close) << round << " " << from;
      std::vector<size_t> wide_ends, plain_ends;
      EachNewlineWide(p, e, [&](size_t at) { wide_ends.push_back(at); });
      EachNewlinePlain(p, e, [&](size_t at) { plain_ends.push_back(at); });
      ASSERT_EQ(wide_ends, plain_ends) << round << " " << from;
    }
  }
}

// A run of a line's glosses and its first "//", on texts of many slashes,
// across the sixteen-byte steps and their tails, and on a few by hand.
TEST(Scans, GlossRunsFindTheFirstPairOfSlashes) {
  std::mt19937 rng(7);
  static const uint8_t kBytes[] = {'x', 'x', 'x', '/', '/', ' ', '[', ']', 0x1F, 0x7F, 0xA4, '\t'};
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % 80;
    std::vector<uint8_t> t(n + 32, '\n');
    const unsigned stops = rng() % 3;  // texts with few stops make long runs
    for (size_t i = 0; i < n; ++i) t[i] = kBytes[rng() % (sizeof kBytes - (stops ? 0 : 4))];
    for (size_t from = 0; from <= n; ++from) {
      size_t wide = SIZE_MAX, plain = SIZE_MAX;
      const uint8_t* p = t.data() + from;
      ASSERT_EQ(GlossRunWide(p, t.data() + n, wide), GlossRunPlain(p, t.data() + n, plain)) << round << " " << from;
      ASSERT_EQ(wide, plain) << round << " " << from;
    }
  }
  struct Case {
    std::string text;
    size_t run, pair;
  };
  const Case cases[] = {
      {"ab//c", 5, 2},
      {"a/b/c\x01//", 5, SIZE_MAX},
      {std::string(15, 'x') + "//y", 18, 15},
      {std::string(16, 'x') + "//" + std::string(20, 'y'), 38, 16},
      {"x/[a]/ //" + std::string(30, 'z') + "\xA4", 39, 7},
      {"", 0, SIZE_MAX},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> t(c.text.begin(), c.text.end());
    t.resize(t.size() + 32, '\n');
    size_t pair = SIZE_MAX;
    EXPECT_EQ(GlossRunWide(t.data(), t.data() + c.text.size(), pair), c.run) << c.text;
    EXPECT_EQ(pair, c.pair) << c.text;
  }
}

// The marks of a line's key, by hand: offsets of the stop, the headword's
// end, the '[' and the ']' after it (the text's length where there is none).
TEST(Scans, KeyMarksOfLines) {
  struct Case {
    std::string text;
    size_t stop, head_end, open, close;
  };
  const std::string long_head(20, 'h');
  const Case cases[] = {
      {"ab [cd] /e/", 8, 2, 3, 6},
      {"ab/[cd]", 2, 2, 7, 7},              // the marks after the slash are the gloss's
      {"a]b[c/", 5, 3, 3, 6},               // a ']' before the '[' is no close
      {"ab\tcd [x/", 8, 2, 6, 9},            // a tab ends the headword; no ']'
      {"abc", 3, 3, 3, 3},                  // no slash, no newline
      {"ab [c]\n/d/", 6, 2, 3, 5},          // the line ends first
      {long_head + " [" + long_head + "] /x/", 44, 20, 21, 42},
      {long_head + long_head + "[x]/", 43, 40, 40, 42},
      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> t(c.text.begin(), c.text.end());
    t.resize(t.size() + 32, '\n');
    const uint8_t* p = t.data();
    const uint8_t* e = p + c.text.size();
    for (const KeyMarks& m : {KeyMarksWide(p, e), KeyMarksPlain(p, e)}) {
      EXPECT_EQ(size_t(m.stop - p), c.stop) << c.text;
      EXPECT_EQ(size_t(m.head_end - p), c.head_end) << c.text;
      EXPECT_EQ(size_t(m.open - p), c.open) << c.text;
      EXPECT_EQ(size_t(m.close - p), c.close) << c.text;
    }
  }
}

TEST(Scans, LongRuns) {
  std::vector<uint8_t> t(1000, 'q');
  t[700] = 0xA4;
  t[900] = '/';
  t.resize(1032, '\n');
  EXPECT_EQ(AsciiRunWide(t.data(), t.data() + 1000), 700u);
  EXPECT_EQ(AsciiRunWide(t.data() + 701, t.data() + 1000), 299u);
  EXPECT_EQ(HighRunWide(t.data() + 700, t.data() + 1000), 1u);
  std::vector<uint8_t> high(40, 0xB0);
  EXPECT_EQ(HighRunWide(high.data(), high.data() + 40), 40u);
  EXPECT_EQ(PlainRunWide(t.data(), 0x20), 900u);
  EXPECT_EQ(PlainRunPlain(t.data(), 0x20), 900u);
  EXPECT_EQ(PrintableRunWide(t.data(), t.data() + 1000), 700u);
  EXPECT_EQ(PrintableRunWide(t.data() + 701, t.data() + 1000), 199u);
  EXPECT_EQ(NewlinesWide(t.data(), t.data() + 1000), 0u);
  EXPECT_EQ(NewlinesWide(t.data(), t.data() + 1032), 32u);
  EXPECT_EQ(NewlinesWide(t.data() + 999, t.data() + 1017), 17u);
  EXPECT_EQ(PrintableRunWide(t.data() + 901, t.data() + 1000), 99u);
  t[950] = ']';
  EXPECT_EQ(KeyRunWide(t.data()), 950u);
  EXPECT_EQ(KeyRunWide(t.data() + 951), 49u);
}

}  // namespace

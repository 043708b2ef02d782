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

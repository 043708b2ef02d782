// A UTF-8 dictionary made the EUC-JP image: the image is what the C
// library's iconv makes of each character (a fault the geta mark), and the
// position map agrees with a plain walk of the file at every byte; its
// pairs taken a character at a time are those of the converted text.
#include <random>

#include "helpers.h"
#include "src/dict/dictionary.h"
#include "src/dict/euc.h"
#include "src/dict/utf8_image.h"
#include "src/dict/utf8_lines.h"
#include "src/sys/errors.h"

namespace {

// One character's EUC-JP by iconv, or the geta mark where it has none.
std::string EucOfCharacter(const std::string& utf8) { return Iconv(utf8, "EUC-JP", "UTF-8").value_or("\xA2\xAE"); }

struct Reference {
  std::string file, image;                // the UTF-8 file, the EUC-JP text
  std::vector<uint32_t> image_at;         // for each file offset: the image offset + 1 of its character, or 0
  std::vector<uint32_t> file_at;          // for each image offset that starts a character: the file offset + 1
  uint64_t faults = 0;
};

// A text of lines of random characters, each added with its EUC-JP.
Reference RandomText(uint64_t seed, size_t bytes, bool mark) {
  Rng rng{seed};
  // ASCII runs, Latin and Greek (two bytes of UTF-8; JIS X 0212 or 0208),
  // kana and kanji (three), a half-width kana, emoji (four, no form), and
  // stray bytes.
  const std::vector<std::string> pieces = {
      "a",           "word ",        "/",           "\r",          "\xC3\xA9" /* é */, "\xCE\xB1" /* α */,
      "\xE3\x81\x82" /* あ */,       "\xE6\xBC\xA2" /* 漢 */,      "\xEF\xBD\xB1" /* ｱ */,
      "\xF0\x9F\x98\x80" /* 😀 */,   "\xFF",        "\xC0\xAF",    "\xE3\x81",    "0123456789abcdefghij"};
  Reference r;
  if (mark) r.file = "\xEF\xBB\xBF";
  r.image_at.assign(r.file.size(), 0);
  while (r.file.size() < bytes) {
    const size_t n = 1 + rng(30);
    for (size_t k = 0; k < n; ++k) {
      const std::string& p = pieces[rng(uint32_t(pieces.size()))];
      // Each character of the piece, as the converter takes them.
      for (size_t at = 0; at < p.size();) {
        const unsigned char c = p[at];
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
        if (at + len > p.size()) len = 1;  // a sequence cut short: each byte a fault
        const std::string ch = p.substr(at, len);
        const std::string euc = c < 0x80 ? ch : EucOfCharacter(ch);
        r.faults += euc == "\xA2\xAE";
        r.file_at.resize(r.image.size() + 1, 0);
        r.file_at[r.image.size()] = uint32_t(r.file.size() + 1);
        r.image_at.push_back(uint32_t(r.image.size() + 1));
        r.image_at.resize(r.image_at.size() + len - 1, 0);
        r.file += ch;
        r.image += euc;
        at += len;
      }
    }
    r.file_at.resize(r.image.size() + 1, 0);
    r.file_at[r.image.size()] = uint32_t(r.file.size() + 1);
    r.image_at.push_back(uint32_t(r.image.size() + 1));
    r.file += '\n';
    r.image += '\n';
  }
  return r;
}

TEST(Utf8Image, ImageAndPositionMapAgreeWithAPlainWalk) {
  ScratchDir dir;
  for (uint64_t seed : {1u, 2u, 3u}) {
    for (bool mark : {false, true}) {
      const Reference r = RandomText(seed, seed == 1 ? 2000 : 400000, mark);  // one part, and many
      WriteFile("u8", r.file);
      Dictionary d;
      load_image(d, "u8", InputEncoding::Utf8, true);
      ASSERT_TRUE(d.utf8);
      ASSERT_EQ(std::string(d.chars() + 1, d.length), r.image) << seed;
      EXPECT_EQ(d.utf8->fault_count, r.faults);
      EXPECT_EQ(d.file_length(), r.file.size());
      for (size_t off = 0; off < r.file.size(); ++off) {
        ASSERT_EQ(d.utf8->image_position(uint32_t(off + 1)), r.image_at[off]) << "seed " << seed << " offset " << off;
      }
      for (size_t e = 0; e < r.image.size(); ++e) {
        if (r.file_at[e] == 0) continue;
        ASSERT_EQ(d.position_in_file(uint32_t(e + 1)), r.file_at[e]) << "seed " << seed << " image offset " << e;
      }
      EXPECT_EQ(d.utf8->image_position(0), 0u);
      EXPECT_EQ(d.utf8->image_position(uint32_t(r.file.size() + 1)), 0u);
    }
  }
}

TEST(Utf8Image, TheFirstFaultEndsARunThatDoesNotListThem) {
  ScratchDir dir;
  WriteFile("u8", "ab /x/\n\xE6\xBC\xA2 /y/\xF0\x9F\x98\x80\n\xF0\x9F\x98\x81\n");
  Dictionary d;
  try {
    load_image(d, "u8", InputEncoding::Sniffed);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message, "u8:2:8: U+1F600 has no EUC-JP form");
  }
}

TEST(Utf8Image, AWnndictInUtf8IsItsEucJp) {
  const std::string euc = Euc("かんじ /漢字/感じ/\nなみ /波/\n");
  EXPECT_EQ(euc_of_utf8_text(Utf8(euc), "w"), euc);
  EXPECT_EQ(euc_of_utf8_text("\xEF\xBB\xBF" + Utf8(euc), "w"), euc);
  try {
    euc_of_utf8_text("a /b/\n\xE2\x82\xAC /c/\n", "w");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message, "w:2:1: U+20AC has no EUC-JP form");
  }
}

}  // namespace

namespace {

// The pairs of a UTF-8 text taken a character at a time are those of its
// EUC-JP conversion walked pair by pair: random texts of ASCII, kana and
// kanji, half-width kana, JIS X 0212, a C1 control (one EUC-JP byte),
// characters with no EUC-JP form and stray bytes.
TEST(Utf8Pairs, TheSameAsThoseOfTheConvertedText) {
  const char* const pieces[] = {"a", " ", "\n", "\xE6\xBC\xA2", "\xE3\x81\x8B", "\xEF\xBD\xB1", "\xE4\xB8\x82",
                                "\xC2\x85", "\xC2\xB0", "\xF0\x9F\x98\x80", "\xFF", "\xE3\x83\xBC"};
  std::mt19937 rng(7);
  const euc_utf8::Tables& t = euc_utf8::tables();
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int k = int(rng() % 40); k > 0; --k) text += pieces[rng() % std::size(pieces)];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<uint8_t> euc(2 * text.size() + 16);
    euc.resize(euc_utf8::to_euc(t, p, text.size(), euc.data(), [](const euc_utf8::Fault&) {}));
    std::vector<std::pair<uint8_t, uint8_t>> want, got;
    for_each_pair(std::string_view(reinterpret_cast<const char*>(euc.data()), euc.size()),
                  [&](uint8_t c1, uint8_t c2, const uint8_t*) { want.push_back({c1, c2}); });
    auto take = [&](uint8_t c1, uint8_t c2) { got.push_back({c1, c2}); };
    PairsOfUtf8<decltype(take)> pairs{take};
    euc_utf8::each_character(t, p, text.size(), pairs);
    ASSERT_EQ(got, want) << "round " << round;
  }
}

}  // namespace

namespace {

// A character of UTF-8 is kana where its EUC-JP (by iconv) begins with a
// kana lead byte: every cell of the JIS table, and characters of one to
// four bytes outside it.
TEST(Utf8Kana, TheKanaOfTheJisTable) {
  for (int c1 = 0xA1; c1 <= 0xFE; ++c1) {
    for (int c2 = 0xA1; c2 <= 0xFE; ++c2) {
      const std::string euc = {char(c1), char(c2)};
      const std::optional<std::string> utf8 = Iconv(euc, "UTF-8", "EUC-JP");
      if (!utf8) continue;
      std::string image = *utf8 + std::string(4, '\0');
      EXPECT_EQ(utf8_kana_start(reinterpret_cast<const uint8_t*>(image.data())), c1 == 0xA4 || c1 == 0xA5)
          << std::hex << c1 << c2;
    }
  }
  for (const char* other : {"a", "\xC2\xB0", "\xE3\x80\x80", "\xE3\x82\x9B", "\xEF\xBD\xB1", "\xF0\x9F\x98\x80", "\xE3"}) {
    std::string image = std::string(other) + std::string(4, '\0');
    EXPECT_FALSE(utf8_kana_start(reinterpret_cast<const uint8_t*>(image.data()))) << other;
  }
}

}  // namespace

// The two key comparisons and the binary search for a run of entries.
#include "dict/dict.h"
#include "helpers.h"
#include "shell/state.h"

namespace {

// Checks how two readings are ordered, how a key is compared with an indexed word, and how the
// start of a run is found, with input passed through a State. The reading tests fill wnnkana and
// nomikkana and then call Kstrcmp. The index tests build an Image, which lays out a text and its
// positions in memory and points the State at them. Kstrcmp2 then reads the key from st.sch and
// the subscript from st.it, where FindRunStart leaves its answer.
struct KstrcmpCase {
  const char* name;
  std::string wnn, nomik;
  int expect;
};

TEST(Kstrcmp, Table) {
  // The exact difference of the first unequal bytes is expected, not just its sign. A reading that
  // ends early counts as 0 there, so 0 - 0xA4 gives -164.
  const KstrcmpCase cases[] = {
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
  ScratchDir dir;
  Console con("", nullptr, nullptr);
  State st(con);
  for (const auto& c : cases) {
    st.wnnkana = c.wnn;
    st.nomikkana = c.nomik;
    EXPECT_EQ(Kstrcmp(st), c.expect) << c.name;
  }
}

TEST(Kstrcmp, TracesWhileDebuxIsSet) {
  std::string out;
  Console con("", &out, nullptr);
  State st(con);
  st.wnnkana = "ab";
  st.nomikkana = "cd";
  Kstrcmp(st);
  con.flush();
  EXPECT_EQ(out, "");
  st.Debux = 1;
  Kstrcmp(st);
  con.flush();
  EXPECT_EQ(out, "Comparing ab and cd \n");
}

// An image and index held in the state without any file.
struct Image {
  std::vector<uint8_t> db;
  std::vector<uint32_t> jindex;
  Console con{"", nullptr, nullptr};
  // Built from con, which must stay declared above it, since members are initialised in order of
  // declaration.
  State st{con};
  explicit Image(const std::string& text, std::vector<uint32_t> positions) {
    // The 100 extra bytes are a newline at each end of the text and 98 zeros after them.
    db.assign(text.size() + 100, 0);
    db[0] = '\n';
    memcpy(db.data() + 1, text.data(), text.size());
    db[text.size() + 1] = '\n';
    jindex = {uint32_t(text.size())};
    jindex.insert(jindex.end(), positions.begin(), positions.end());
    // Taken before the padding is added, so it is the last real subscript: four positions give 4,
    // none gives 0.
    st.indptr = uint32_t(jindex.size() - 1);
    jindex.resize(jindex.size() + 25, 0);
    st.db = db.data();
    st.diclen = uint32_t(text.size() + 1);
    // Set after the last resize, which may move the storage.
    st.jindex = jindex.data();
  }
  int Compare(const std::string& key, uint32_t it) {
    // Clears what a longer earlier key left behind and gives this one its ending zero.
    memset(st.sch, 0, sizeof st.sch);
    memcpy(st.sch, key.data(), key.size());
    st.it = it;
    return Kstrcmp2(st);
  }
};

TEST(Kstrcmp2, Table) {
  // Words at positions 1 (ab ...), 6 (Apple), 12 (hiragana), 17 (kanji).
  Image im("ab c\nApple\n\xA4\xA2\xA4\xA4\n\xB4\xC1\n", {1, 6, 12, 17});
  EXPECT_EQ(im.Compare("", 1), 0) << "empty key matches every text";
  EXPECT_EQ(im.Compare("a", 2), 0) << "capital A taken as small a";
  // The key's third byte meets the blank at position 3, so the result is 99 - 32 = 67.
  EXPECT_EQ(im.Compare("abc", 1), 'c' - ' ') << "the blank after the word is compared";
  EXPECT_EQ(im.Compare("ab", 1), 0);
  EXPECT_EQ(im.Compare("\xA4", 3), 0) << "kana run key";
  EXPECT_EQ(im.Compare("\xA5\xA2", 3), 0) << "0xA5 taken as 0xA4";
  EXPECT_LT(im.Compare("\xA4", 4), 0) << "kanji sorts after the kana key";
  EXPECT_GT(im.Compare("\xA4", 1), 0) << "ASCII sorts before the kana key";
  EXPECT_EQ(im.Compare("\xB4\xC1\n\nzzz", 4), 0) << "past the closing newline the zero bytes end it";
}

TEST(FindRunStart, FindsTheFirstEntryOfTheRun) {
  // Sorted words: "b", "c", then three kana, then a kanji.
  std::string text = "b\nc\n\xA4\xA2\n\xA5\xA4\n\xA4\xA6\n\xB4\xC1\n";
  Image im(text, {1, 3, 5, 8, 11, 14});
  FindRunStart(im.st, 0xA4);
  EXPECT_EQ(im.st.it, 3u);
  FindRunStart(im.st, 'c');
  EXPECT_EQ(im.st.it, 2u);
  FindRunStart(im.st, 'a');  // no word begins with a
  EXPECT_EQ(im.st.it, 1u);
}

TEST(FindRunStart, RunReachingSubscriptOneAndEmptyIndex) {
  Image kana("\xA4\xA2\n\xA4\xA4\nx\n", {1, 4, 7});
  FindRunStart(kana.st, 0xA4);
  EXPECT_EQ(kana.st.it, 1u);
  Image none("x\n", {});
  FindRunStart(none.st, 0xA4);
  EXPECT_EQ(none.st.it, 1u);
}

}  // namespace

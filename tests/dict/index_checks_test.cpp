// The index checked as the functions read it: a dictionary edited after
// indexing, or an index edited, is refused with a message naming the entry,
// or, where the edit does not touch what a function reads, gives the same
// output as a fresh index.
#include <functional>
#include <random>

#include "helpers.h"
#include "src/dict/dictionary.h"
#include "src/dict/image.h"
#include "src/dict/index_file.h"
#include "src/sys/console.h"

namespace {

// A small dictionary of English, kana and kanji headwords, with readings and
// gloss words, so that every function has something to read.
const std::string kDict = Euc(
    "apple /ringo/fruit/\n"
    "banana /long fruit/\n"
    "cherry /sakuranbo/\n"
    "tea /cha/\n"
    "teh /the article, typed badly/\n"
    "tent /tenda/\n"
    "zebra /striped horse/\n"
    "あい /love/\n"
    "いぬ /dog/\n"
    "かな /kana/\n"
    "ねこ /cat/\n"
    "愛 [あい] /affection/\n"
    "犬 [いぬ] /dog/\n"
    "漢字 [かんじ] /Chinese characters/\n"
    "猫 [ねこ] /cat/\n"
    "猫 [ねこ] /cat/\n"
    "仮名 [かな] /kana/\n");
const std::string kWnn = Euc("あい /愛/\nいぬ /犬/\nかな /仮名/\n");

// What a key writes.
std::string OutputOf(const std::string& keys) {
  switch (keys[0]) {
    case 'm': return "mydict.add";
    case 'p': return "nomik.prn";
    case 's': return "nomik1.srt";
    case 'd': return "nomik.dup";
    case 'h': return "nomik.duh";
  }
  return "";
}

struct Edit {
  const char* name;
  std::function<void(std::string& dict, std::string& zri)> apply;
  std::vector<std::string> refused_by;  // keys that must refuse it (the others may, or match a fresh index)
  std::string message;                  // the message of those that refuse, "" for the index's own kinds
};

// A byte of the text replaced, the length kept.
void Replace(std::string& dict, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  const size_t at = dict.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  dict.replace(at, from.size(), to);
}

TEST(IndexChecks, EditsAfterIndexing) {
  const std::vector<Edit> edits = {
      {"a headword's typo fixed in place", [](std::string& d, std::string&) { Replace(d, "teh /", "the /"); },
       {"p0n", "s5\n"}, ""},
      {"two edits that cancel out: the lines between shifted back by a byte",
       [](std::string& d, std::string&) {
         d.erase(d.find("sakuranbo"), 1);            // a byte less in line 3 ...
         d.insert(d.find(Euc("ねこ /cat/")) + 4, "X");  // ... and one more in a kana line
       },
       {"p0n", "p1n", "s5\n", "m", "h"}, ""},
      {"two edits that cancel out: the lines between shifted on by a byte",
       [](std::string& d, std::string&) {
         d.insert(d.find("sakuranbo"), "X");
         d.erase(d.find(Euc("ねこ /cat/")) + 4, 1);
       },
       {"p0n", "s5\n", "h"}, ""},
      {"a gloss word changed", [](std::string& d, std::string&) { Replace(d, "ringo", "zingo"); }, {"p0n"}, ""},
      {"a kana headword changed", [](std::string& d, std::string&) { Replace(d, Euc("いぬ /dog"), Euc("んぬ /dog")); },
       {"p1n", "m", "h", "s5\n"}, ""},
      {"one entry moved by a byte", [](std::string&, std::string& z) { z[4 * 3] = char(z[4 * 3] + 1); }, {"p0n"},
       ""},
      {"the index emptied", [](std::string&, std::string& z) { z.clear(); }, {"m", "p0n", "p1n", "s5\n", "d", "h"},
       "nomik.zri is empty, but nomik holds " + std::to_string(kDict.size()) +
           " bytes! Rebuild it with razerara-index.\n"},
      {"the dictionary emptied", [](std::string& d, std::string&) { d.clear(); },
       {"m", "p0n", "p1n", "s5\n", "d", "h"},
       "nomik.zri was made for a dictionary of " + std::to_string(kDict.size()) +
           " bytes, but nomik holds 0! Rebuild it with razerara-index.\n"},
  };
  for (const Edit& edit : edits) {
    for (const std::string keys : {"m", "p0n", "p1n", "s5\n", "d", "h"}) {
      SCOPED_TRACE(std::string(edit.name) + ", key " + keys);
      // The output of the edited dictionary with an index of its own.
      std::string dict = kDict, zri;
      {
        ScratchDir fresh;
        WriteIndexedDictionary(kDict);
        zri = ReadFile("nomik.zri");
      }
      edit.apply(dict, zri);
      std::string fresh_output;
      {
        ScratchDir fresh;
        WriteIndexedDictionary(dict);
        WriteFile("wnndict", kWnn);
        ASSERT_EQ(RunTool(keys).status, 0);
        fresh_output = ReadFile(OutputOf(keys));
      }
      ScratchDir dir;
      WriteFile("nomik", dict);
      WriteFile("nomik.zri", zri);
      WriteFile("wnndict", kWnn);
      WriteFile(OutputOf(keys), "earlier run\n");
      const RunResult r = RunTool(keys);
      const bool must_refuse =
          std::find(edit.refused_by.begin(), edit.refused_by.end(), keys) != edit.refused_by.end();
      if (r.status == 0) {
        EXPECT_FALSE(must_refuse) << "taken: " << r.err;
        EXPECT_EQ(Utf8(ReadFile(OutputOf(keys))), Utf8(fresh_output)) << "the output of a fresh index";
        continue;
      }
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(ReadFile(OutputOf(keys)), "earlier run\n") << "the old output stays";
      if (must_refuse && !edit.message.empty()) {
        EXPECT_EQ(r.err, edit.message);
      } else {
        EXPECT_TRUE(r.err.starts_with("nomik.zri does not fit nomik: entry ") && r.err.ends_with("! Rebuild it with razerara-index.\n"))
            << r.err;
      }
    }
  }
}

// Every index the builder makes fits, whatever the lines hold.
TEST(IndexChecks, EveryBuiltIndexFits) {
  Rng rng{11};
  const char* const pieces[] = {" ", "/", "[", "]", "a", "B", "ab", "\xA4\xA2", "\xA5\xA2", "\xB4\xC1", "\r", "\x8F\xB0\xA1",
                                "\xA5", "\n", "the", "of", "\t", "1"};
  for (int round = 0; round < 40; ++round) {
    ScratchDir dir;
    std::string dict;
    for (int i = 0; i < 400; ++i) dict += pieces[rng(sizeof pieces / sizeof *pieces)];
    WriteIndexedDictionary(dict);
    WriteFile("wnndict", kWnn);
    for (const std::string keys : {"m", "p0n", "p1y", "s3\n", "d", "h"}) {
      const RunResult r = RunTool(keys);
      EXPECT_EQ(r.status, 0) << "round " << round << ", key " << keys << ": " << r.err;
    }
  }
}

// The text's counts of headwords and kana readings are those of the index
// the builder makes of it, whatever the lines hold.
TEST(IndexChecks, CountsFromTheTextAreTheBuildersIndex) {
  Rng rng{5};
  const char* const pieces[] = {" ", "/", "[", "]", "a", "\xA4\xA2", "\xA5\xA2", "\xB4\xC1", "\n", "\n", "[\xA4\xA4",
                                "ab", "\r", "\xA4"};
  for (int round = 0; round < 60; ++round) {
    std::string dict;
    const int pieces_in = round < 30 ? 300 : round < 58 ? 30000 : 700000;  // the largest counted by the cores
    for (int i = 0; i < pieces_in; ++i) dict += pieces[rng(sizeof pieces / sizeof *pieces)];
    ScratchDir dir;
    WriteIndexedDictionary(dict);
    std::string out;
    Console con("", &out, nullptr);
    const Dictionary d = load_dictionary({}, con);
    IndexedStarts want;
    for (uint32_t e = 1; e <= d.last_entry; ++e) {
      const uint8_t before = d.image[d.index[e] - 1], at = d.image[d.index[e]];
      if (before != '\n' && before != '[') continue;
      want.headwords += before == '\n';
      want.kana += at == 0xA4 || at == 0xA5;
    }
    const IndexedStarts got = count_indexed_starts(d);
    EXPECT_EQ(got.headwords, want.headwords) << round;
    EXPECT_EQ(got.kana, want.kana) << round;
  }
}

}  // namespace

namespace {

// The folded keys that check compares entry by entry order as the plain
// rule does: random lines over the bytes the fold and the key's end look
// at, every pair of positions compared both ways.
TEST(IndexChecks, FoldedKeysOrderAsTheBuilder) {
  static const char kBytes[] = {'a', 'A', 'z', 'Z', '@', '[', '`', '{', ' ', '/', '\n', '\0', '\xA4', '\xA5', '\xA6',
                                '\xFF', '\x80', '0'};
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string dict;
    const size_t n = 1 + rng() % 120;
    for (size_t i = 0; i < n; ++i) dict += kBytes[rng() % sizeof kBytes];
    if (dict.back() != '\n') dict += '\n';
    const std::vector<uint8_t> img = image_of(dict);
    std::vector<uint32_t> pos;
    for (uint32_t p = 1; p <= dict.size(); ++p) pos.push_back(p);
    const std::vector<uint32_t> sorted = InBuilderOrder(dict, pos);
    std::vector<size_t> rank(dict.size() + 2);
    for (size_t i = 0; i < sorted.size(); ++i) rank[sorted[i]] = i;
    for (uint32_t a : pos) {
      for (uint32_t b : pos) {
        ASSERT_EQ(folded_before(folded_key(img.data(), a), a, folded_key(img.data(), b), b), rank[a] < rank[b])
            << "round " << round << ": " << a << " against " << b;
      }
    }
  }
}

}  // namespace

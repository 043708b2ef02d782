// razerara-index: which words it indexes and in what order.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "helpers.h"
#include "src/dict/dictionary.h"
#include "src/dict/image.h"
#include "src/dict/index_builder.h"
#include "src/dict/index_words.h"

namespace {

// The words indexed in one line, as the texts from each position on.
std::vector<std::string> WordsOf(const std::string& line, bool all_words = false) {
  std::vector<uint8_t> img = image_of(line);
  EntryList entries = collect_entries(img.data(), uint32_t(line.size()), all_words);
  std::vector<std::string> words;
  for (const Entry& e : entries) {
    std::string w = line.substr(e.pos - 1);
    words.push_back(w.substr(0, w.find_first_of(" /]\n")));
  }
  return words;
}

using Words = std::vector<std::string>;

TEST(IndexWords, Table) {
  struct Case {
    std::string line;
    Words words;
  } cases[] = {
      {"kanji [kana] /Chinese characters/kanji/", {"kanji", "kana", "Chinese", "characters", "kanji"}},
      {"head /the end of it/", {"head", "end"}},
      {"head /The AND x-ray 2nd don't/", {"head", "ray", "don't"}},
      {"head /a b cd/", {"head", "cd"}},
      {"[] /empty reading/", {"[", "empty", "reading"}},
      {"word [", {"word"}},
      {"nogloss [yomi]", {"nogloss", "yomi"}},
      {"late /gloss [not a reading]/", {"late", "gloss", "not", "reading"}},
      {"", {}},
      {"\xB4\xC1 [\xA4\xAB] /\xA4\xA2word/", {"\xB4\xC1", "\xA4\xAB", "word"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WordsOf(c.line), c.words) << c.line;
  EXPECT_EQ(WordsOf("head /the end/", true), (Words{"head", "the", "end"}));
}

TEST(IndexWords, EveryLineCountsTheLastWithoutNewline) {
  std::string dict = "a /x1/\n\nb /yy/";
  std::vector<uint8_t> img = image_of(dict);
  auto entries = collect_entries(img.data(), uint32_t(dict.size()), false);
  std::vector<uint32_t> pos;
  for (auto& e : entries) pos.push_back(e.pos);
  EXPECT_EQ(pos, (std::vector<uint32_t>{1, 9, 12}));
}

// The key of a position, written out plainly: the text from the position
// (a file offset + 1) up to its line end, at most 20 bytes, capitals as
// small letters and katakana lead bytes as hiragana, padded with zeros.
std::string PlainKey(const std::string& dict, uint32_t pos) {
  std::string key;
  for (size_t i = pos - 1; i < dict.size() && dict[i] != '\n' && key.size() < 20; ++i) {
    char c = dict[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == '\xA5') c = '\xA4';
    key += c;
  }
  return key + std::string(20 - key.size(), '\0');
}

// The key order of the index: each entry's key, compared as unsigned bytes,
// is not above the next one's, and equal keys stand by position.
void ExpectSorted(const std::string& dict, const std::string& zri) {
  ASSERT_GE(zri.size(), 4u);
  ASSERT_EQ(zri.size() % 4, 0u);
  std::vector<uint32_t> v(zri.size() / 4);
  memcpy(v.data(), zri.data(), zri.size());
  EXPECT_EQ(v[0], dict.size()) << "entry 0 holds the length";
  auto key = [&](uint32_t p) { return PlainKey(dict, p); };
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    ASSERT_LE(key(v[i]), key(v[i + 1])) << i;
    if (key(v[i]) == key(v[i + 1])) {
      ASSERT_LT(v[i], v[i + 1]) << i;
    }
  }
}

TEST(IndexBuilder, SampleIndexIsSortedAndHoldsEveryHeadword) {
  ScratchDir dir;
  std::string dict = ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/nomik");
  WriteFile("nomik", dict);
  RunResult r = RunProgram({kRazeraraIndex}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string zri = ReadFile("nomik.zri");
  ExpectSorted(dict, zri);
  EXPECT_EQ(zri, ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/nomik.zri")) << "the shipped index is current";
  std::vector<uint32_t> v(zri.size() / 4);
  memcpy(v.data(), zri.data(), zri.size());
  for (size_t at = 0; at < dict.size(); at = dict.find('\n', at) + 1) {
    EXPECT_NE(std::find(v.begin() + 1, v.end(), uint32_t(at + 1)), v.end()) << at;
  }
}

TEST(IndexBuilder, LargeDictionaryOrderMatchesTheKeyRule) {
  // Enough entries for the bucketed parallel sort, with many equal keys.
  std::string dict;
  const char* glosses[] = {"apple", "Apple", "apricot", "apple pie", "apples"};
  for (int i = 0; i < 30000; ++i) {
    dict += "w" + std::to_string(i % 97) + " [\xA4\xA2\xA5" + char(0xA2 + i % 5) + "] /" + glosses[i % 5] + "/" +
            glosses[(i / 5) % 5] + "/\n";
  }
  // Keys that agree in their first 12 bytes and differ after: a run of
  // them longer than is sorted apart, and shorter runs.
  for (int i = 0; i < 40000; ++i) dict += "z /abcdefghijkl" + std::to_string(i * 7919 % 40000) + "/\n";
  for (int i = 0; i < 3000; ++i) dict += "y /mnopqrstuvwx" + std::to_string(i % 7) + "-" + std::to_string(i % 3) + "/\n";
  ScratchDir dir;
  WriteFile("d", dict);
  RunResult r = RunProgram({kRazeraraIndex, "d", "d.zri"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectSorted(dict, ReadFile("d.zri"));
  // The same dictionary always gives the same index.
  ASSERT_EQ(RunProgram({kRazeraraIndex, "d", "again.zri"}, "").status, 0);
  EXPECT_EQ(ReadFile("d.zri"), ReadFile("again.zri"));
}

TEST(IndexBuilder, Errors) {
  ScratchDir dir;
  RunResult r = RunProgram({kRazeraraIndex}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-index: nomik: cannot open: No such file or directory\n");
  WriteFile("nomik", "a /b/\n");
  r = RunProgram({kRazeraraIndex, "nomik", "no/such/dir.zri"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara-index: no/such/dir.zri: cannot create: No such file or directory\n");
  r = RunProgram({kRazeraraIndex, "--bogus"}, "");
  EXPECT_EQ(r.status, 2) << "a usage error";
  EXPECT_EQ(r.err.substr(0, 39), "razerara-index: unknown option --bogus\n");
  r = RunProgram({kRazeraraIndex, "--help"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: razerara-index"), std::string::npos);
  r = RunProgram({kRazeraraIndex, "--version"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 15), "razerara-index ");
  if (symlink("/dev/full", "full.zri") == 0) {
    r = RunProgram({kRazeraraIndex, "nomik", "full.zri"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "razerara-index: full.zri: cannot write: No space left on device\n");
  }
}

// A write that fails part way (a file size limit, as a full disk would)
// leaves the old index whole and no temporary beside it.
TEST(IndexBuilder, FailedWriteKeepsTheOldIndex) {
  ScratchDir dir;
  std::string dict;
  for (int i = 0; i < 20000; ++i) dict += "w" + std::to_string(i) + " /gloss word/\n";
  WriteFile("nomik", dict);
  WriteFile("nomik.zri", "the old index");
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {8192, 8192};
    setrlimit(RLIMIT_FSIZE, &rl);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(kRazeraraIndex, kRazeraraIndex, (char*)nullptr);
    _exit(127);
  }
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws;
  EXPECT_EQ(ReadFile("nomik.zri"), "the old index");
  DIR* d = opendir(".");
  for (dirent* e; (e = readdir(d));) EXPECT_NE(std::string(e->d_name).rfind(".nomik.zri.", 0), 0u) << e->d_name;
  closedir(d);
  // Without the limit the index replaces the old one.
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  ExpectSorted(dict, ReadFile("nomik.zri"));
}

}  // namespace

namespace {

// The count of the text's words that an index must hold is the number of
// entries the builder makes, with the stop words and without, and the
// words found 64 bytes at a time are those of the line's rule, on random
// lines of the bytes the rule looks at, long enough for the cores' parts
// and the sixteen-byte steps.
TEST(IndexWordCount, IsTheBuildersNumberOfEntriesAndTheWordsOfItsRule) {
  Rng rng{23};
  const char* const pieces[] = {" ", "/", "[", "]", "a", "B", "ab", "xyz", "\xA4\xA2", "\xB4\xC1", "\r", "\n", "\n",
                                "the", "of", "To", "and", "or", "1", "9", "[\xA4\xA4", "[]", "/the/", "/of a/", "z", "[[", "//", "[a", "a/"};
  for (int round = 0; round < 40; ++round) {
    std::string dict;
    const int n = round < 30 ? int(rng(400)) : 400000;
    for (int i = 0; i < n; ++i) dict += pieces[rng(sizeof pieces / sizeof *pieces)];
    const std::vector<uint8_t> img = image_of(dict);
    const IndexWordCount got = count_index_words(img.data(), uint32_t(dict.size()));
    const size_t some = collect_entries(img.data(), uint32_t(dict.size()), false).size();
    const size_t all = collect_entries(img.data(), uint32_t(dict.size()), true).size();
    EXPECT_EQ(got.words, some) << round;
    EXPECT_EQ(got.words + got.stop_words, all) << round;
    // The same words, one by one, as the rule gives them line by line.
    std::vector<std::pair<uint32_t, bool>> by_lines, by_steps;
    for (uint32_t s = 1; s <= dict.size();) {
      uint32_t e = s;
      while (img[e] != '\n') ++e;
      dictionary_line::for_each_word(img.data(), s, e, [&](uint32_t pos, bool stop) { by_lines.emplace_back(pos, stop); });
      s = e + 1;
    }
    index_words::for_each_word_of_lines(img.data(), 1, uint32_t(dict.size() + 1),
                                        [&](uint32_t pos, bool stop) { by_steps.emplace_back(pos, stop); });
    EXPECT_TRUE(by_steps == by_lines) << round;
  }
}

}  // namespace

namespace {

// A UTF-8 dictionary's index, built by razerara-index from the file and by
// the builder the tests and fuzz targets use from the text, is the same
// bytes, and every command takes it.
TEST(IndexFile, OfAUtf8DictionaryIsTheSameWhicheverWayItIsBuilt) {
  ScratchDir dir;
  const std::string text = ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/nomik.utf8");
  for (const std::string& dict : {text, "\xEF\xBB\xBF" + text}) {  // with a byte order mark too
    WriteFile("u8", dict);
    const RunResult built = RunProgram({kRazeraraIndex, "u8"}, "");
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_TRUE(ReadFile("u8.zri") == build_index_file(dict, false, InputEncoding::Sniffed));
    EXPECT_TRUE(ReadFile("u8.zri") == build_index_file(dict, false, InputEncoding::Utf8));
    EXPECT_FALSE(ReadFile("u8.zri") == build_index_file(Euc(text), false)) << "positions of the UTF-8 file";
    const RunResult r = RunProgram({kRazerara, "-q", "--dict", "u8", "check", "--index-only"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

}  // namespace

namespace {

// The index of a text edited by insertions, made from the old index, is
// the one the builder makes of the new text: random dictionaries, lines
// put in at line starts and at the end, glosses put in before line ends
// (also of a last line without its newline), with and without all words.
TEST(UpdatedIndex, IsTheBuildersIndexOfTheNewText) {
  const char* const words[] = {"a", "the", "Cat", "dog", "\xBB\xB3", "\xA4\xE4\xA4\xDE", "\xA5\xAB\xA5\xD0", "run", "of"};
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    Rng rng{seed};
    auto line = [&] {
      std::string l = words[rng(9)];
      if (rng(2)) l += std::string(" [") + "\xA4\xA2\xA4\xA4" + (rng(2) ? "\xA4\xA6" : "") + "]";
      l += " /";
      for (uint32_t g = 0, n = 1 + rng(3); g < n; ++g) l += std::string(words[rng(9)]) + " " + words[rng(9)] + "/";
      return l;
    };
    std::string text;
    const uint32_t lines = 1 + rng(seed % 7 == 0 ? 3000 : 40);
    for (uint32_t k = 0; k < lines; ++k) text += line() + "\n";
    if (rng(4) == 0) text.pop_back();  // no newline at the end
    for (const bool all_words : {false, true}) {
      const Dictionary d = dictionary_of_text(text);
      const EntryList built = built_entries(d, all_words);
      std::vector<uint32_t> index = {d.length};
      for (const Entry& e : built) index.push_back(e.pos);
      Dictionary with_index = dictionary_of_text(text);
      with_index.index = index.data();
      with_index.last_entry = uint32_t(index.size() - 1);
      // Insertions at line starts and before line ends, in order.
      std::vector<TextInsertion> edits;
      for (uint32_t p = 1; p <= d.length + 1; ++p) {
        const bool start = d.image[p - 1] == '\n' && p <= d.length;
        const bool end = p == d.length + 1 || d.image[p] == '\n';
        if (start && rng(8) == 0) edits.push_back({p, line() + "\n"});
        if (end && rng(8) == 0) edits.push_back({p, p == d.length + 1 && d.image[p - 1] != '\n' ? "\n" + line() : std::string(words[rng(9)]) + "/"});
      }
      std::string edited;
      uint32_t from = 1;
      for (const TextInsertion& e : edits) {
        edited.append(d.chars() + from, e.at - from);
        edited += e.bytes;
        from = e.at;
      }
      edited.append(d.chars() + from, d.length + 1 - from);
      const EntryPositions got = updated_index_positions(with_index, edits, all_words);
      const std::vector<uint32_t> updated(got.begin(), got.end());
      const Dictionary fresh = dictionary_of_text(edited);
      std::vector<uint32_t> want;
      for (const Entry& e : built_entries(fresh, all_words)) want.push_back(e.pos);
      ASSERT_EQ(updated, want) << "seed " << seed << (all_words ? ", all words" : "") << ", " << edits.size() << " edits";
    }
  }
}

}  // namespace

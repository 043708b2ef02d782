// An index that no longer fits its dictionary answers nothing, in any
// command: after an edit of the dictionary, or with the index itself
// damaged, every command that reads the index either refuses it with the
// loader's message or gives exactly the output of a fresh index.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "helpers.h"
#include "src/dict/index_builder.h"

namespace {

const std::string kSample = RAZERARA_SAMPLE_DIR;

// The commands that read the index, each writing its data on standard
// output; lookup's words are the dictionary's own and one it lacks.
// Those that write a file write "out" (a refused run leaves none).
std::vector<std::vector<std::string>> Commands(const std::vector<std::string>& words) {
  std::vector<std::vector<std::string>> c = {{"print", "-o", "out"},
                                             {"print", "--order", "kana", "-o", "out"},
                                             {"sort", "--lines", "1000", "-o", "out"},
                                             {"duplicates", "-o", "out"},
                                             {"duplicate-kana", "-o", "out"},
                                             {"missing-from-wnn", "-o", "out"},
                                             {"missing-from-wnn", "--full-readings", "-o", "out"},
                                             {"check", "--index-only"}};
  for (const std::string& w : words) c.push_back({"lookup", w});
  c.push_back({"lookup", "--prefix", words.empty() ? "a" : words[0].substr(0, 1)});
  return c;
}

// The command's status, messages, and data: its standard output and the
// file it wrote.
RunResult Run(const std::vector<std::string>& command) {
  std::vector<std::string> argv = {kRazerara, "-q"};
  argv.insert(argv.end(), command.begin(), command.end());
  RunResult r = RunProgram(argv, "");
  for (const char* f : {"out", "out1.srt"}) {
    if (FileExists(f)) r.out += std::string(f) + ":\n" + ReadFile(f);
  }
  return r;
}

// Who was written last: an edit of the dictionary after its index was
// built, or an index that was changed (or copied) after the dictionary.
enum class Newer { Dictionary, Index };
void WriteFiles(const std::string& dict, const std::string& zri, Newer newer) {
  WriteFile("nomik", dict);
  WriteFile("nomik.zri", zri);
  const struct timespec older{1000000000, 0}, later{1000000100, 0};
  const struct timespec dict_times[2] = {older, newer == Newer::Dictionary ? later : older};
  const struct timespec zri_times[2] = {older, newer == Newer::Index ? later : older};
  ASSERT_EQ(utimensat(AT_FDCWD, "nomik", dict_times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, "nomik.zri", zri_times, 0), 0);
}

std::string Shown(const std::vector<std::string>& command) {
  std::string s;
  for (const std::string& w : command) s += w + " ";
  return s;
}

// The messages an index that does not fit is refused with.
bool IsRefusal(const std::string& err) {
  return err.starts_with("razerara: nomik.zri does not fit nomik: ") ||
         err.starts_with("razerara: nomik.zri was made for a dictionary of ") ||
         err.starts_with("razerara: Index entry ");
}

// Runs every command on nomik and the index given, against the same
// commands on nomik and its fresh index: each is refused, or its output and
// status are the fresh index's. check must find the index at fault.
// A UTF-8 dictionary's fresh index is the index builder's, and its
// wnndict the sample's in UTF-8.
void ExpectRefusedOrFresh(const std::string& dict, const std::string& zri, const std::vector<std::string>& words,
                          const std::string& name, Newer newer, bool utf8 = false) {
  const std::string wnn = utf8 ? Utf8(ReadFile(kSample + "/wnndict")) : ReadFile(kSample + "/wnndict");
  for (const std::vector<std::string>& command : Commands(words)) {
    SCOPED_TRACE(name + ": " + Shown(command));
    RunResult fresh;
    std::string fresh_zri;
    {
      ScratchDir dir;
      if (utf8) {
        WriteFile("nomik", dict);
        ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
      } else {
        WriteIndexedDictionary(dict);
      }
      fresh_zri = ReadFile("nomik.zri");
      WriteFile("wnndict", wnn);
      fresh = Run(command);
    }
    ScratchDir dir;
    WriteFiles(dict, zri, newer);
    WriteFile("wnndict", wnn);
    const RunResult r = Run(command);
    if (command[0] == "check") {
      if (zri != fresh_zri) {
        EXPECT_EQ(r.status, 1) << r.err;
      }
      continue;
    }
    if (r.status == fresh.status && r.out == fresh.out) continue;
    EXPECT_TRUE(IsRefusal(r.err)) << "status " << r.status << ", " << r.out.size() << " bytes against "
                                  << fresh.out.size() << ": " << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "") << "nothing written";
    EXPECT_TRUE(r.err.ends_with("! Rebuild it with razerara-index.\n") || r.err.starts_with("razerara: Index entry "))
        << r.err;
  }
}

// The n-th line's bounds in the text, its newline included.
std::pair<size_t, size_t> LineAt(const std::string& dict, size_t n) {
  size_t at = 0;
  for (size_t k = 0; k < n; ++k) at = dict.find('\n', at) + 1;
  return {at, dict.find('\n', at) + 1};
}

// The edits a maintainer makes without building the index again.
struct Edit {
  const char* name;
  std::function<void(std::string&)> apply;
};
std::vector<Edit> Edits() {
  return {
      {"a line moved to the end",
       [](std::string& d) {
         const auto [from, to] = LineAt(d, 7);
         const std::string line = d.substr(from, to - from);
         d.erase(from, to - from);
         d += line;
       }},
      {"the first line moved to the end",
       [](std::string& d) {
         const size_t to = d.find('\n') + 1;
         d = d.substr(to) + d.substr(0, to);
       }},
      {"a gloss byte changed",
       [](std::string& d) {
         const auto [from, to] = LineAt(d, 3);
         const size_t slash = d.find('/', from);
         d[slash + 1] = d[slash + 1] == 'q' ? 'r' : 'q';
       }},
      // The first headword's first character made its neighbour in JIS order.
      {"a headword's typo fixed in place", [](std::string& d) { d[1] = char(d[1] ^ 1); }},
      {"a kana headword made a kanji in place",
       [](std::string& d) {
         for (size_t at = 0; at < d.size(); at = d.find('\n', at) + 1) {
           if (uint8_t(d[at]) == 0xA4 || uint8_t(d[at]) == 0xA5) {
             d[at] = '\xB0', d[at + 1] = '\xA1';  // 亜
             return;
           }
         }
       }},
      {"a line added", [](std::string& d) { d.insert(0, Euc("新語 [しんご] /new word/\n")); }},
      {"a line deleted",
       [](std::string& d) {
         const auto [from, to] = LineAt(d, 2);
         d.erase(from, to - from);
       }},
  };
}

std::vector<std::string> WordsOf(const std::string& dict) {
  // The first line's headword, the last line's, a reading, and a word that
  // is nowhere.
  std::vector<std::string> w;
  w.push_back(dict.substr(0, dict.find_first_of(" /")));
  const size_t last = dict.rfind('\n', dict.size() - 2) + 1;
  w.push_back(dict.substr(last, dict.find_first_of(" /", last) - last));
  const size_t open = dict.find('[');
  if (open != std::string::npos) w.push_back(dict.substr(open + 1, dict.find(']', open) - open - 1));
  w.push_back("zzyzx");
  for (std::string& word : w) word = Utf8(word);  // the terminal's words: the tests' locale is not UTF-8
  return w;
}

TEST(StaleIndex, EditsOfTheSampleWithItsOldIndex) {
  const std::string dict = ReadFile(kSample + "/nomik");
  const std::string zri = build_index_file(dict, false);
  for (const Edit& e : Edits()) {
    std::string edited = dict;
    e.apply(edited);
    ASSERT_NE(edited, dict) << e.name;
    ExpectRefusedOrFresh(edited, zri, WordsOf(edited), e.name, Newer::Dictionary);
  }
}

// Damaged forms of a good index.
std::vector<std::pair<std::string, std::string>> DamagedForms(const std::string& good) {
  std::vector<uint32_t> e(good.size() / 4);
  memcpy(e.data(), good.data(), good.size());
  const size_t n = e.size() - 1;
  auto bytes = [](const std::vector<uint32_t>& v) { return Entries(v); };
  std::vector<std::pair<std::string, std::string>> damaged;
  damaged.push_back({"cut to half its entries", good.substr(0, 4 * (1 + n / 2))});
  damaged.push_back({"cut by one entry", good.substr(0, good.size() - 4)});
  damaged.push_back({"entry 0 alone", good.substr(0, 4)});
  {
    std::vector<uint32_t> v(e.size(), 1);
    v[0] = e[0];
    damaged.push_back({"all entries 1", bytes(v)});
  }
  {
    std::vector<uint32_t> v = e;
    std::sort(v.begin() + 1, v.end());
    damaged.push_back({"sorted by position", bytes(v)});
  }
  {
    std::vector<uint32_t> v = e;
    std::swap(v[2], v[n - 1]);
    damaged.push_back({"two entries swapped far apart", bytes(v)});
  }
  {
    std::vector<uint32_t> v = e;
    Rng rng{3};
    for (int k = 0; k < 50; ++k) std::swap(v[20 + rng(50)], v[20 + rng(50)]);
    damaged.push_back({"a run of entries shuffled", bytes(v)});
  }
  return damaged;
}

// Damaged indexes of an unchanged dictionary.
TEST(StaleIndex, DamagedIndexesOfTheSample) {
  const std::string dict = ReadFile(kSample + "/nomik");
  for (const auto& [name, zri] : DamagedForms(build_index_file(dict, false))) {
    ExpectRefusedOrFresh(dict, zri, WordsOf(dict), name, Newer::Index);
  }
}

// The sample in UTF-8, which commands that compare lines whole read as it
// is: each edit with the old index written after it (no date gives it
// away), and each damaged index.
TEST(StaleIndex, TheUtf8SampleEditedOrWithDamagedIndexes) {
  const std::string dict = ReadFile(kSample + "/nomik");
  std::string zri;
  {
    ScratchDir dir;
    WriteFile("nomik", Utf8(dict));
    ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
    zri = ReadFile("nomik.zri");
  }
  for (const Edit& e : Edits()) {
    std::string edited = dict;
    e.apply(edited);
    ExpectRefusedOrFresh(Utf8(edited), zri, WordsOf(edited), e.name, Newer::Index, true);
  }
  for (const auto& [name, damaged] : DamagedForms(zri)) {
    ExpectRefusedOrFresh(Utf8(dict), damaged, WordsOf(dict), name, Newer::Index, true);
  }
}

// The same as a property: random dictionaries of kana, kanji and English
// lines, a random edit of each kind, every command.
TEST(StaleIndex, RandomDictionariesAndEdits) {
  Rng rng{41};
  const char* const heads[] = {"かな", "カナ", "漢字", "仮名", "ねこ", "猫", "apple", "tea", "いぬ", "犬"};
  const char* const readings[] = {"かな", "かんじ", "ねこ", "いぬ", "ちゃ", "あい"};
  const char* const glosses[] = {"cat", "dog", "tea", "the word", "of a kind", "kanji", "apple pie", "kana"};
  for (int round = 0; round < 6; ++round) {
    std::string text;
    const int lines = 12 + int(rng(30));
    for (int i = 0; i < lines; ++i) {
      text += heads[rng(10)];
      if (rng(2)) text += std::string(" [") + readings[rng(6)] + "]";
      text += std::string(" /") + glosses[rng(8)] + "/" + (rng(2) ? std::string(glosses[rng(8)]) + "/" : "") + "\n";
    }
    const std::string dict = Euc(text);
    const std::string zri = build_index_file(dict, false);
    const std::vector<Edit> edits = Edits();
    const Edit& e = edits[rng(uint32_t(edits.size()))];
    std::string edited = dict;
    e.apply(edited);
    if (edited == dict) continue;
    ExpectRefusedOrFresh(edited, zri, WordsOf(edited), std::string(e.name) + ", round " + std::to_string(round),
                         Newer::Dictionary);
  }
}

}  // namespace

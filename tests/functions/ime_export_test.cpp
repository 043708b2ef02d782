// export --to mozc, mozc-db and anthy: the part-of-speech table, the
// entries taken and skipped, the Mozc database read back by a decoder of
// its own here, and Anthy's own tool and library taking the words.
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "helpers.h"
#include "src/dict/ime_words.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A small dictionary of invented words (none in the input methods' own
// dictionaries), one of each part of speech.
const std::string kDict =
    "奴票 [ぬぴょ] /(n) an invented noun/\n"
    "奴練 [ぬれん] /(n,vs) an invented suru-noun/\n"
    "奴引く [ぬぴく] /(v5k) to invent a godan verb/\n"
    "奴見る [ぬみる] /(v1) an invented ichidan verb/\n"
    "奴閑 [ヌカン] /(adj-na) a katakana reading/\n"
    "ぬぽぽ /a kana headword without tags/\n"
    "奴票 [ぬぴょ] /the noun again/\n"
    "奴 [ぬX] /a reading that is not kana/\n"
    "奴走 [ぬはし] /(exp) a tag without a part of speech/\n";

RunResult Export(const std::string& to, const std::string& out) {
  return RunProgram({kRazerara, "export", "--to", to, "-o", out}, "");
}

// The dictionary (written here in UTF-8) exported to Mozc's text in
// words.txt, its status said by the test.
RunResult ExportMozcTextOf(const std::string& dict) {
  WriteFile("nomik", Euc(dict));
  const RunResult r = Export("mozc", "words.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

// The table, written here as each target names the part of speech.
TEST(ImeExport, PartsOfSpeech) {
  const struct {
    const char* tag;
    const char* mozc;
    int mozc_pos;
    const char* anthy_first;  // the line after 品詞, "" for none, null for no Anthy part of speech
  } rows[] = {
      {"n", "名詞", 1, "な接続 = n"},         {"n-pr", "固有名詞", 4, "な接続 = n"},
      {"vs", "名詞サ変", 10, "な接続 = n"},   {"adj-na", "名詞形動", 11, "な接続 = y"},
      {"adv", "副詞", 16, "と接続 = n"},      {"v5u", "動詞ワ行五段", 25, "活用 = ワ行五段"},
      {"v5k", "動詞カ行五段", 26, "活用 = カ行五段"}, {"v5s", "動詞サ行五段", 27, "活用 = サ行五段"},
      {"v5t", "動詞タ行五段", 28, "活用 = タ行五段"}, {"v5n", "動詞ナ行五段", 29, "活用 = ナ行五段"},
      {"v5m", "動詞マ行五段", 30, "活用 = マ行五段"}, {"v5r", "動詞ラ行五段", 31, "活用 = ラ行五段"},
      {"v5g", "動詞ガ行五段", 32, "活用 = ガ行五段"}, {"v5b", "動詞バ行五段", 33, "活用 = バ行五段"},
      {"v1", "動詞一段", 35, nullptr},        {"adj-i", "形容詞", 40, ""},
  };
  EXPECT_EQ(ime::parts_of_speech().size(), std::size(rows));
  for (const auto& r : rows) {
    const ime::PartOfSpeech* p = ime::part_of_speech(r.tag);
    ASSERT_NE(p, nullptr) << r.tag;
    EXPECT_STREQ(p->mozc_name, r.mozc) << r.tag;
    EXPECT_EQ(p->mozc_pos, r.mozc_pos) << r.tag;
    if (!r.anthy_first) {
      EXPECT_EQ(p->anthy, nullptr) << r.tag;
      continue;
    }
    ASSERT_NE(p->anthy, nullptr) << r.tag;
    const std::string lines = p->anthy;
    const size_t nl = lines.find('\n');
    EXPECT_EQ(lines.substr(nl + 1, std::string(r.anthy_first).size()), r.anthy_first) << r.tag;
    if (std::string(r.tag) == "vs") {
      EXPECT_NE(lines.find("する接続 = y"), std::string::npos);
    }
  }
}

TEST(ImeExport, MozcTextAndWhatIsLeftOut) {
  ScratchDir dir;
  const RunResult r = ExportMozcTextOf(kDict);
  EXPECT_EQ(ReadFile("words.txt"),
            "ぬぴょ\t奴票\t名詞\n"
            "ぬれん\t奴練\t名詞サ変\n"
            "ぬぴく\t奴引く\t動詞カ行五段\n"
            "ぬみる\t奴見る\t動詞一段\n"
            "ぬかん\t奴閑\t名詞形動\n"
            "ぬぽぽ\tぬぽぽ\t名詞\n");
  EXPECT_NE(r.err.find(" 6 words to words.txt; 1 entry the same word again, folded"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" 1 skipped: a reading that is not kana"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" 1 skipped: no part of speech of Mozc for (exp)"), std::string::npos) << r.err;
}

// Words that hold more than pairs of JIS X 0208 (ASCII, half-width kana,
// JIS X 0212) come out as UTF-8 whole, wherever the other characters
// stand in them.
TEST(ImeExport, MozcTextOfWordsOfEveryKindOfCharacter) {
  ScratchDir dir;
  ExportMozcTextOf("奴A票 [ぬえぴょ] /(n) ASCII inside/\n"
                   "鷗奴 [ぬかも] /(n) JIS X 0212 first/\n"
                   "奴ǎ [ぬあ] /(n) JIS X 0212 last/\n"
                   "奴ｶﾅ [ぬかな] /(n) half-width kana last/\n"
                   "ｶ奴 [かぬ] /(n) half-width kana first/\n");
  EXPECT_EQ(ReadFile("words.txt"),
            "ぬえぴょ\t奴A票\t名詞\n"
            "ぬかも\t鷗奴\t名詞\n"
            "ぬあ\t奴ǎ\t名詞\n"
            "ぬかな\t奴ｶﾅ\t名詞\n"
            "かぬ\tｶ奴\t名詞\n");
}

// A text of many parts, in which the same words come back far apart (and
// under katakana readings, on lines of Windows, on a line longer than a
// part, on the last line without its newline): each (reading, word, part
// of speech) once, where it first stands, as a plain fold of the lines
// the test makes itself has them; Mozc's database and Anthy's text take
// as many words.
TEST(ImeExport, FarApartRepeatsFoldedAsAPlainFoldDoes) {
  ScratchDir dir;
  const char* const kana[] = {"ぬ", "ぴ", "ょ", "れ", "ん", "か", "ぽ", "は"};
  const char* const katakana[] = {"ヌ", "ピ", "ョ", "レ", "ン", "カ", "ポ", "ハ"};
  const struct {
    const char* tag;  // "" for none: a noun
    const char* mozc;
  } kinds[] = {{"(n) ", "名詞"}, {"(vs) ", "名詞サ変"}, {"(adj-na) ", "名詞形動"}, {"", "名詞"}};
  std::string dict, expected;
  std::set<std::string> seen;
  size_t entries = 0;
  for (size_t i = 0; dict.size() < (size_t(6) << 20); ++i) {
    const size_t w = i * 7919 % 40009;  // each word again every 40009 lines, spread over the text
    std::string reading, shown;
    for (size_t d = w; d > 0 || reading.empty(); d /= 8) {
      reading += kana[d % 8];
      shown += i % 5 == 0 ? katakana[d % 8] : kana[d % 8];
    }
    const auto& kind = kinds[w % 4];
    const std::string word = "奴" + reading;
    // Now and then a line of Windows, and once a line longer than a part.
    const std::string gloss = i == 50000 ? std::string(300000, 'g') : "gloss " + std::to_string(i);
    dict += word + " [" + shown + "] /" + kind.tag + gloss + (i % 1000 == 7 ? "/\r\n" : "/\n");
    ++entries;
    const std::string line = reading + "\t" + word + "\t" + kind.mozc + "\n";
    if (seen.insert(line).second) expected += line;
  }
  dict.pop_back();  // the last line without its newline
  WriteFile("nomik", Euc(dict));
  const std::string said = " " + std::to_string(seen.size()) + " words to ";
  const std::string folded = "; " + std::to_string(entries - seen.size()) + " entries the same word again, folded\n";
  RunResult r = Export("mozc", "words.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile("words.txt") == expected);
  EXPECT_NE(r.err.find(said + "words.txt" + folded), std::string::npos) << r.err;
  for (const char* to : {"mozc-db", "anthy"}) {
    r = Export(to, "out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(said + "out" + folded), std::string::npos) << to << ": " << r.err;
  }
}

// The table of keys is sized from the lines of 32 samples of the text. A
// text made so that every sample falls inside one long line, with short
// lines everywhere else, has far more lines than the samples tell: the
// keys overflow the table, and the chunks outgrow their room for words
// and lines. The words are still each (reading, word, part of speech)
// once, where it first stands, as a plain fold of the lines has them.
TEST(ImeExport, ATextOfMoreLinesThanItsSamplesTell) {
  ScratchDir dir;
  const size_t size = size_t(3) << 20;  // in EUC-JP bytes, above 128 KB, where samples are taken
  const size_t step = (size - 4096) / 31;  // where the samples begin
  const char* const kana[] = {"ぬ", "ぴ", "ょ", "れ", "ん", "か", "ぽ", "は"};
  const std::string head = "ぬ [ぬ] /(n) long ";
  const size_t head_bytes = 2 * 2 + std::string(" [] /(n) long ").size();  // kana are 2 bytes in EUC-JP
  std::string dict, expected;
  std::set<std::string> seen;
  size_t entries = 0, bytes = 0;  // the EUC-JP length of the text so far
  auto add = [&](const std::string& line) {
    if (seen.insert(line).second) expected += line;
    ++entries;
  };
  for (size_t i = 0, sample = 0; bytes < size; ++i) {
    if (bytes + 300 > step * sample) {
      // One line from before the sample to past its end; the last ends
      // the text at its size.
      const size_t until = sample == 31 ? size : step * sample + 4096 + 300;
      const size_t pad = until - bytes - head_bytes - 2;
      dict += head + std::string(pad, 'g') + "/\n";
      bytes = until;
      add("ぬ\tぬ\t名詞\n");
      ++sample;
      continue;
    }
    const size_t w = i * 7919 % 20011;  // each word again every 20011 lines
    std::string reading;
    for (size_t d = w; d > 0 || reading.empty(); d /= 8) reading += kana[d % 8];
    dict += reading + " /x/\n";
    bytes += reading.size() / 3 * 2 + 5;
    add(reading + "\t" + reading + "\t名詞\n");
  }
  WriteFile("nomik", Euc(dict));
  ASSERT_EQ(ReadFile("nomik").size(), size);
  const RunResult r = Export("mozc", "words.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile("words.txt") == expected);
  const std::string folded = "; " + std::to_string(entries - seen.size()) + " entries the same word again, folded\n";
  EXPECT_NE(r.err.find(" " + std::to_string(seen.size()) + " words to words.txt" + folded), std::string::npos) << r.err;
}

// Rows of a map file over the built-in table: a tag of its own, a tag
// given another part of speech; a bad row named by its line.
TEST(ImeExport, PartOfSpeechMap) {
  ScratchDir dir;
  WriteFile("nomik", Euc("奴 [ぬ] /(ctr) a counter/\n奴票 [ぬぴょ] /(n) a noun/\n奴走 [ぬはし] /(exp) an expression/\n"));
  WriteFile("map", "# my rows\nctr\t助数詞\t品詞 = 名詞;な接続 = n\nn\t固有名詞\t-\n");
  RunResult r = RunProgram({kRazerara, "export", "--to", "mozc", "--pos-map", "map", "-o", "w.txt"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("w.txt"), "ぬ\t奴\t助数詞\nぬぴょ\t奴票\t固有名詞\n");
  r = RunProgram({kRazerara, "export", "--to", "anthy", "--pos-map", "map", "-o", "a.txt"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("a.txt"), "ぬ 1 奴\n品詞 = 名詞\nな接続 = n\n\n");
  WriteFile("map", "ctr\tnot a part of speech\t-\n");
  r = RunProgram({kRazerara, "export", "--to", "mozc", "--pos-map", "map"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: map:1: 'not a part of speech' is no part of speech of Mozc\n");
}

using Proto = fuzz::ProtoReader;

TEST(ImeExport, MozcDatabaseReadBack) {
  ScratchDir dir;
  WriteFile("nomik", Euc(kDict));
  ASSERT_EQ(Export("mozc-db", "user_dictionary.db").status, 0);
  const std::string db = ReadFile("user_dictionary.db");
  Proto storage{db};
  std::string got, name;
  unsigned field;
  std::string_view bytes;
  uint64_t number = 0;
  int dictionaries = 0;
  while (storage.next(field, bytes, number)) {
    ASSERT_EQ(field, 2u) << "only dictionaries";
    ++dictionaries;
    Proto dict{bytes};
    bool enabled = false;
    while (dict.next(field, bytes, number)) {
      if (field == 2) enabled = number == 1;
      if (field == 3) name = bytes;
      if (field != 4) continue;
      Proto entry{bytes};
      std::string key, value;
      uint64_t pos = 0;
      while (entry.next(field, bytes, number)) {
        if (field == 1) key = bytes;
        if (field == 2) value = bytes;
        if (field == 5) pos = number;
      }
      got += key + " " + value + " " + std::to_string(pos) + "\n";
    }
    EXPECT_TRUE(enabled);
  }
  EXPECT_EQ(dictionaries, 1);
  EXPECT_EQ(name, "nomik");
  EXPECT_EQ(got, "ぬぴょ 奴票 1\nぬれん 奴練 10\nぬぴく 奴引く 26\nぬみる 奴見る 35\nぬかん 奴閑 11\nぬぽぽ ぬぽぽ 1\n");
}

// The words typed in romaji into the real Mozc server, run as another user
// (it refuses root) in a home of the test's own: each is a candidate.
TEST(ImeExport, MozcTakesTheWords) {
  ScratchDir dir;
  if (RunProgram({"/bin/sh", "-c", "command -v mozc_emacs_helper && command -v setpriv && id nobody"}, "").status != 0) {
    GTEST_SKIP() << "Mozc (mozc-server, emacs-mozc-bin) is not installed (install-deps installs it as root)";
  }
  if (getuid() != 0) GTEST_SKIP() << "the server is run as another user, which needs root";
  WriteFile("nomik", Euc(kDict));
  ASSERT_EQ(mkdir(".config", 0755), 0);
  ASSERT_EQ(mkdir(".config/mozc", 0755), 0);
  ASSERT_EQ(Export("mozc-db", ".config/mozc/user_dictionary.db").status, 0);
  const struct {
    const char* romaji;
    const char* word;
  } typed[] = {{"nupixyo", "奴票"}, {"nurenn", "奴練"}, {"nupiku", "奴引く"}, {"nukann", "奴閑"}};
  std::string commands;
  int n = 0;
  for (const auto& t : typed) {
    commands += "(" + std::to_string(++n) + " CreateSession)\n";
    for (const char* c = t.romaji; *c; ++c) commands += "(" + std::to_string(++n) + " SendKey 1 " + std::to_string(int(*c)) + ")\n";
    commands += "(" + std::to_string(++n) + " SendKey 1 space)\n";
    commands += "(" + std::to_string(++n) + " DeleteSession 1)\n";
  }
  WriteFile("commands", commands);
  ASSERT_EQ(RunProgram({"/bin/sh", "-c", "chown -R nobody . && chmod 755 ."}, "").status, 0);
  // The server loads the user dictionary as it starts: the words are typed
  // again until the first is offered, for a few seconds at most.
  std::string out;
  for (int attempt = 0; attempt < 4 && out.find(typed[0].word) == std::string::npos; ++attempt) {
    RunProgram({"/bin/sh", "-c",
                "(sleep 1; cat commands; sleep 1) | timeout 20 setpriv --reuid=nobody --regid=nogroup --clear-groups "
                "env HOME=" + dir.path() + " XDG_CONFIG_HOME=" + dir.path() + "/.config mozc_emacs_helper > out 2>&1"},
               "");
    out = ReadFile("out");
  }
  RunProgram({"/bin/sh", "-c", "pkill -u nobody -x mozc_server; true"}, "");
  for (const auto& t : typed) {
    EXPECT_NE(out.find("(value . \"" + std::string(t.word) + "\")"), std::string::npos) << t.romaji;
  }
}

// What missing-from-wnn writes, razerara-wnndict takes to each input
// method: every (reading, form) pair of mydict.add a word.
TEST(ImeExport, MydictAddToEachInputMethod) {
  ScratchDir dir;
  for (const char* f : {"nomik", "nomik.zri", "wnndict"}) WriteFile(f, ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/" + f));
  ASSERT_EQ(RunProgram({kRazerara, "-q", "missing-from-wnn"}, "").status, 0);
  const std::string add = Utf8(ReadFile("mydict.add"));
  ASSERT_NE(add, "");
  RunResult r = RunProgram({kRazeraraWnndict, "to-mozc", "mydict.add", "mozc.txt"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string mozc = ReadFile("mozc.txt");
  size_t pairs = 0;
  for (size_t at = 0; at < add.size();) {
    const size_t nl = add.find('\n', at);
    std::string line = add.substr(at, nl - at);
    at = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string reading = line.substr(0, line.find(" /"));
    const std::string form = line.substr(line.find(" /") + 2, line.rfind('/') - line.find(" /") - 2);
    EXPECT_NE(mozc.find(reading + "\t" + form + "\t名詞\n"), std::string::npos) << line;
    ++pairs;
  }
  EXPECT_GT(pairs, 0u);
  r = RunProgram({kRazeraraWnndict, "to-anthy", "--pos", "vs", "mydict.add", "anthy.txt"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile("anthy.txt").find("する接続 = y"), std::string::npos);
  r = RunProgram({kRazeraraWnndict, "to-mozc-db", "--pos", "nope", "mydict.add", "x.db"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "razerara-wnndict: --pos takes a tag of the table (n, vs, adj-na, v5k ...), not 'nope'\n"
                   "Try 'razerara-wnndict --help' for more information.\n");
}

#ifdef ANTHY_CANDIDATES
// Through anthy-dic-tool --append into a home of the test's own, read back
// with --dump; then each word a candidate of its reading in libanthy.
TEST(ImeExport, AnthyTakesTheWords) {
  ScratchDir dir;
  if (RunProgram({"/bin/sh", "-c", "command -v anthy-dic-tool"}, "").status != 0) {
    GTEST_SKIP() << "anthy is not installed (install-deps installs it as root)";
  }
  WriteFile("nomik", Euc(kDict));
  const RunResult r = Export("anthy", "words.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(" 1 skipped: no part of speech of Anthy for (v1)"), std::string::npos) << r.err;
  ASSERT_EQ(mkdir(".anthy", 0700), 0);
  WriteFile(".anthy/private_words_default", "");  // else it registers nothing
  const std::string env = "LD_PRELOAD=" + std::string(HOME_SHIM) + " SHIM_HOME=" + dir.path() + " ";
  RunResult tool = RunProgram({"/bin/sh", "-c", env + "anthy-dic-tool --utf8 --append < words.txt"}, "");
  EXPECT_EQ(tool.status, 0) << tool.out << tool.err;
  EXPECT_EQ(tool.out.find("Failed"), std::string::npos) << tool.out;
  tool = RunProgram({"/bin/sh", "-c", env + "anthy-dic-tool --utf8 --dump"}, "");
  for (const char* line : {"ぬぴょ 1 奴票", "ぬれん 1 奴練", "ぬぴ 1 奴引", "ぬかん 1 奴閑", "ぬぽぽ 1 ぬぽぽ"}) {
    EXPECT_NE(tool.out.find(line), std::string::npos) << line << " in\n" << tool.out;
  }
  const struct {
    const char* reading;
    const char* word;
  } typed[] = {{"ぬぴょ", "奴票"}, {"ぬれん", "奴練"}, {"ぬぴく", "奴引く"}, {"ぬかん", "奴閑"}};
  for (const auto& t : typed) {
    const RunResult c = RunProgram({ANTHY_CANDIDATES, dir.path(), t.reading}, "");
    EXPECT_NE(c.out.find(std::string(t.word) + "\n"), std::string::npos) << t.reading << ": " << c.out;
  }
}
#endif

}  // namespace

// Key m: the Wnn reader, the kana entries and the merge into mydict.add.
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include <cstring>
#include <set>

#include "helpers.h"
#include "src/dict/dictionary.h"
#include "src/dict/index_file.h"
#include "src/functions/functions.h"
#include "src/functions/kana_entries.h"
#include "src/functions/wnn_reader.h"
#include "src/sys/errors.h"
#include "src/sys/replaced_files.h"

namespace {

// A Wnn reader on wnndict beside a dictionary whose cursor stands on a
// kana entry.
struct WnnFixture {
  ScratchDir dir;
  std::string out;
  Console con{"", &out, nullptr};
  Dictionary d;
  Trace trace{con};
  Input in;
  std::unique_ptr<WnnRecords> records;
  std::unique_ptr<KanaEntries> kana;
  std::unique_ptr<WnnReader> wnn;
  explicit WnnFixture(const std::string& wnndict) {
    WriteDictionary(Euc("あ /a/\n"), {1});
    WriteFile("wnndict", wnndict);
    d = load_dictionary({}, con);
    con.flush();
    out.clear();
    kana = std::make_unique<KanaEntries>(d, trace, 1);
    EXPECT_TRUE(in.try_open("wnndict"));
    records = std::make_unique<WnnRecords>(in);
    wnn = std::make_unique<WnnReader>(*records, trace, *kana);
  }
  std::vector<std::string> Tokens() const {
    std::vector<std::string> t;
    for (int32_t k = 0; k <= wnn->last_token; ++k) t.emplace_back(wnn->tokens[size_t(k)]);
    return t;
  }
};

using Tokens = std::vector<std::string>;

TEST(WnnReader, RecordShapes) {
  struct Case {
    const char* name;
    std::string line;  // UTF-8 unless marked
    std::string kana;  // EUC
    Tokens tokens;     // UTF-8
  } cases[] = {
      {"complete record", "かんじ /漢字/感じ/\n", Euc("かんじ"), {"漢字", "感じ", "\n"}},
      {"slash after the reading", "かんじ/漢字/\n", Euc("かんじ"), {"漢字", "\n"}},
      {"double slashes", "かんじ /漢字//感じ/\n", Euc("かんじ"), {"漢字", "感じ", "\n"}},
      {"blank inside a form", "かんじ /漢 字/\n", Euc("かんじ"), {"漢 字", "\n"}},
      {"reading only", "かんじ\n", Euc("かんじ\n"), {}},
      {"no final slash, no line end", "かんじ /漢字", Euc("かんじ"), {"漢字"}},
      // The last record of a file without its final newline: its last form
      // counts, as with the newline (the line end is an empty token).
      {"last record without its line end", "かんじ /漢字/感じ/", Euc("かんじ"), {"漢字", "感じ", ""}},
      {"leading blanks and slashes", "  /かな /仮名/\n", Euc("かな"), {"仮名", "\n"}},
      {"nothing but blanks and slashes", " / /", "", {}},
      {"kanji in the middle", "か漢じ /x/\n", "\xA4\xAB\x01\xC1\xA4\xB8", {"x", "\n"}},
      {"kanji as last character", "か漢 /x/\n", Euc("か漢"), {"x", "\n"}},
      {"one kanji alone", "漢 /x/\n", Euc("漢"), {"x", "\n"}},
      {"one-byte first character", "aか漢じ /x/\n", "a\xA4\x01\xB4\xC1\xA4\xB8", {"x", "\n"}},
      {"carriage return dropped", "かな /仮名/\r\n", Euc("かな"), {"仮名", "\n"}},
  };
  for (const auto& c : cases) {
    WnnFixture r(Euc(c.line));
    EXPECT_TRUE(r.wnn->next());
    EXPECT_EQ(r.wnn->reading, c.kana) << c.name;
    Tokens want;
    for (const auto& t : c.tokens) want.push_back(Euc(t));
    EXPECT_EQ(r.Tokens(), want) << c.name;
    EXPECT_EQ(r.wnn->last_token, int32_t(c.tokens.size()) - 1) << c.name;
  }
}

TEST(WnnReader, EndOfFileTwice) {
  WnnFixture r(Euc("かな /仮名/\n"));
  EXPECT_TRUE(r.wnn->next());
  EXPECT_FALSE(r.wnn->next());
  EXPECT_EQ(r.wnn->reading, "\xFF");
  EXPECT_EQ(r.wnn->tokens[0], "\xFF");
  EXPECT_EQ(r.wnn->last_token, 1) << "left as it was";
  EXPECT_FALSE(r.wnn->next());
  EXPECT_EQ(r.wnn->reading, "\xFF");
  EXPECT_EQ(r.wnn->last_token, 1);
  r.con.flush();
  EXPECT_EQ(r.out, "") << "no trace while the trace is off";
}

TEST(WnnReader, LongLineIsOneRecord) {
  std::string line = Euc("かな ");
  for (int i = 0; i < 2000; ++i) line += "/" + Euc("仮名") + std::to_string(i);
  line += "/\n";
  WnnFixture r(line);
  r.wnn->next();
  EXPECT_EQ(r.wnn->last_token, 2000);
  EXPECT_EQ(r.wnn->tokens[1999], Euc("仮名") + "1999");
}

const std::string kDict =
    "漢字 [かんじ] /kanji/\n"
    "感じ [かんじ] /feeling/\n"
    "幹事 [かんじ] /manager/\n"
    "あい /love/\n"
    "愛 [あい] /love/\n"
    "猫 [ねこ] /cat/\n"
    "犬 [いぬ] /dog/\n"
    "パン /bread/\n"
    "山 [やま] /mountain/\n";

RunResult MissingFromWnn(const std::string& dict_utf8, const std::string& wnn_utf8) {
  WriteIndexedDictionary(Euc(dict_utf8));
  WriteFile("wnndict", Euc(wnn_utf8));
  return RunTool("m");
}

TEST(MissingFromWnn, Merge) {
  struct Case {
    const char* name;
    std::string wnndict;
    std::string mydict;
  } cases[] = {
      {"wnndict ends before the kana run",
       "あい /藍/\nあさ /朝/\nいぬ /犬\nかんじ /漢字/感じ/\nねこ /猫/\n",
       "あい /愛/\nいぬ /犬/\nかんじ /幹事/\nやま /山/\n"},
      {"kana run ends before wnndict",
       "あい /藍/\nあさ /朝/\nいぬ /犬\nかんじ /漢字/感じ/\nねこ /猫/\nよる /夜/\nわに /鰐/\n",
       "あい /愛/\nいぬ /犬/\nかんじ /幹事/\nやま /山/\n"},
      {"empty wnndict", "", "あい /愛/\nいぬ /犬/\nかんじ /感じ/\nかんじ /漢字/\nかんじ /幹事/\nねこ /猫/\nやま /山/\n"},
      {"everything held", "あい /愛/\nいぬ /犬/\nかんじ /漢字/幹事/感じ/\nねこ /猫/\nやま /山/\n", ""},
      {"a reading with many forms",
       "あい /愛/\nいぬ /犬/\nかんじ /完治/寛治/莞爾/監事/漢字/冠字/官寺/勘持/間事/換字/幹事/\nねこ /猫/\nやま /山/\n",
       "かんじ /感じ/\n"},
      {"two readings with many forms each",
       "あい /愛/\nいぬ /犬/\nかんじ /完治/寛治/莞爾/監事/漢字/冠字/官寺/勘持/間事/換字/幹事/\n"
       "ねこ /根子/寝子/音子/禰古/猫/祢子/嶺湖/値戸/根古/\nやま /山/\n",
       "かんじ /感じ/\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    RunResult r = MissingFromWnn(kDict, c.wnndict);
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    std::string want = Euc(c.mydict);
    for (size_t at = 0; (at = want.find('\n', at)) != want.npos; at += 2) want.insert(at, "\r");
    EXPECT_EQ(ReadFile("mydict.add"), want) << c.name << "\n got: " << Utf8(ReadFile("mydict.add"));
  }
}

TEST(MissingFromWnn, IndexShapes) {
  ScratchDir dir;
  WriteFile("wnndict", "");
  // No kana entry at all.
  WriteIndexedDictionary("cat /neko/\n");
  EXPECT_EQ(RunTool("m").status, 0);
  EXPECT_EQ(ReadFile("mydict.add"), "");
  // An index without entries.
  const std::string dict = Euc("愛 [あい] /x/\n");
  WriteDictionary(dict, {});
  EXPECT_EQ(RunOnChosenEntries("m").status, 0);
  EXPECT_EQ(ReadFile("mydict.add"), "");
  // The kana run reaching down to subscript 1.
  WriteDictionary(dict, {PosOf(dict, Euc("あい")), 1});
  EXPECT_EQ(RunOnChosenEntries("m").status, 0);
  EXPECT_EQ(ReadFile("mydict.add"), Euc("あい /愛/") + "\r\n");
}

// A dictionary whose index has no kana run: the first entry fetched ends
// the run, before wnndict is read; nothing is reported, mydict.add is empty.
TEST(MissingFromWnn, NoKanaRunEndsBeforeWnndictIsRead) {
  ScratchDir dir;
  const std::string dict = "\xB4\xC1 /kan/\nabc /x/\n";
  WriteIndexedDictionary(dict);
  WriteFile("wnndict", Euc("あい /愛/\nかな /仮名/\n"));
  const RunResult r = RunTool("m");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kMenu + "m\n" + kLoading + "Dictionary size: " + std::to_string(dict.size() + 1) +
                       " bytes.\n\n Creating: mydict.add \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("mydict.add"), "");
}

// The last wnndict record counts with or without its newline.
TEST(MissingFromWnn, LastRecordWithoutItsNewline) {
  for (const std::string end : {"", "\n", "\r\n"}) {
    ScratchDir dir;
    WriteIndexedDictionary(Euc("山 [やま] /mountain/\n川 [かわ] /river/\n河 [かわ] /river/\n"));
    WriteFile("wnndict", Euc("かわ /川/\nやま /山/") + end);
    RunResult r = RunTool("m");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Utf8(ReadFile("mydict.add")), "かわ /河/\r\n") << "end " << end.size();
    WriteFile("wnndict", Euc("かわ /川/河/") + end);
    r = RunTool("m");
    EXPECT_EQ(Utf8(ReadFile("mydict.add")), "やま /山/\r\n") << "end " << end.size();
  }
}

// --full-readings against a plain computation: every hiragana-keyed entry
// of the index, in index order, whose whole reading (katakana as hiragana)
// and headword wnndict lacks as a pair, its headword not its reading.
TEST(MissingFromWnn, FullReadings) {
  ScratchDir dir;
  // Readings that agree in their first 20 bytes (ten kana) and differ after.
  const std::string ten = "いけんりっぽうしんさ";
  const std::string dict = Euc("違憲立法審査権 [" + ten + "けん] /judicial review/\n"
                               "違憲立法審査 [" + ten + "] /review/\n"
                               "原子力研究所 [げんしりょくけんきゅうじょ] /institute/\n"
                               "愛 [あい] /love/\n"
                               "藍 [アイ] /indigo/\n"
                               "かな /kana/\n"
                               "犬 [いぬ] /dog/\n");
  const std::string wnn = Euc("あい /愛/藍/\n" + ten + " /違憲立法審査/\n" + ten +
                              "けん /違憲立法審査権/\n"
                              "げんしりょくけんきゅうしょ /原子力研究所/\n");
  // The plain computation.
  auto wanted = [](const std::string& dict, const std::string& wnn) {
    auto fold = [](std::string r) {
      for (char& c : r) c = c == '\xA5' ? '\xA4' : c;
      return r;
    };
    std::set<std::pair<std::string, std::string>> pairs;
    for (size_t at = 0; at < wnn.size(); at = wnn.find('\n', at) + 1) {
      const std::string line = wnn.substr(at, wnn.find('\n', at) - at);
      const std::string reading = line.substr(0, line.find(" /"));
      for (size_t f = line.find(" /") + 2, slash; (slash = line.find('/', f)) != line.npos; f = slash + 1) {
        pairs.insert({fold(reading), line.substr(f, slash - f)});
      }
    }
    const std::string zri = ReadFile("nomik.zri");
    const std::string img = "\n" + dict;
    std::string want;
    for (size_t k = 1; k < zri.size() / 4; ++k) {
      uint32_t pos;
      memcpy(&pos, zri.data() + 4 * k, 4);
      if ((unsigned char)img[pos] != 0xA4) continue;
      const std::string reading = img.substr(pos, img.find_first_of(" ]\n", pos) - pos);
      const size_t start = img.rfind('\n', pos) + 1;
      const std::string head = img.substr(start, img.find_first_of(" /]\n", start) - start);
      if (reading != head && !pairs.count({fold(reading), head})) want += reading + " /" + head + "/\r\n";
    }
    return want;
  };
  // A dictionary and wnndict large enough to be shared among the cores:
  // every second entry's pair in wnndict (every fourth's with a katakana
  // reading), a form or two more of each record besides.
  {
    ScratchDir big;
    const std::string kana = "あいうえおかきくけこさしすせそたちつてと", kata = "アイウエオカキクケコサシスセソタチツテト";
    std::string bdict, bwnn;
    for (int i = 0; i < 12000; ++i) {
      std::string reading, katakana;
      for (int n = i, k = 0; k < 4; ++k, n /= 20) {
        reading += kana.substr(size_t(n % 20) * 3, 3);
        katakana += kata.substr(size_t(n % 20) * 3, 3);
      }
      const std::string head = "語" + std::to_string(i);
      bdict += head + " [" + reading + "] /word " + std::to_string(i) + "/\n";
      if (i % 2 == 0) bwnn += (i % 4 == 0 ? katakana : reading) + " /" + head + "/他" + std::to_string(i) + "/\n";
    }
    bdict = Euc(bdict);
    bwnn = Euc(bwnn);
    WriteIndexedDictionary(bdict);
    WriteFile("wnndict", bwnn);
    const std::string want = wanted(bdict, bwnn);
    ASSERT_EQ(std::count(want.begin(), want.end(), '\n'), 6000);
    const RunResult r = RunProgram({kRazerara, "-q", "missing-from-wnn"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("mydict.add"), want);
  }
  WriteIndexedDictionary(dict);
  WriteFile("wnndict", wnn);
  const std::string want = wanted(dict, wnn);
  RunResult r = RunProgram({kRazerara, "-q", "missing-from-wnn", "--full-readings"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Utf8(ReadFile("mydict.add")), Utf8(want));
  EXPECT_NE(want.find(Euc("原子力研究所")), std::string::npos) << "wnndict has it only under しょ";
  EXPECT_EQ(want.find(Euc("違憲立法審査権")), std::string::npos) << "wnndict has it under its whole reading";
  EXPECT_EQ(want.find(Euc("藍")), std::string::npos) << "katakana as hiragana";
  // The command line's default is the same.
  r = RunProgram({kRazerara, "-q", "missing-from-wnn"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Utf8(ReadFile("mydict.add")), Utf8(want));
  // --key-bytes 20 is the menu's rule: the two readings that agree in
  // their first 20 bytes with wnndict's are taken for them.
  r = RunProgram({kRazerara, "-q", "missing-from-wnn", "--key-bytes", "20"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile("mydict.add").find(Euc("違憲立法審査権")), std::string::npos);
  EXPECT_EQ(ReadFile("mydict.add").find(Euc("原子力研究所")), std::string::npos);
  EXPECT_EQ(RunProgram({kRazerara, "-q", "missing-from-wnn", "--key-bytes", "10"}, "").status, 2);
}

TEST(MissingFromWnn, TraceAfterTheLastHiraganaEntry) {
  ScratchDir dir;
  const std::string dict = Euc("山 [やま] /m/\n川 /r/\n");
  const uint32_t kawa = PosOf(dict, Euc("山"));  // the entry after the hiragana run
  WriteIndexedDictionary(dict);
  WriteFile("wnndict", Euc("ゆき /雪/\n"));
  RunResult r = RunTool("m");
  EXPECT_EQ(r.status, 0);
  std::string image = "\n" + dict + "\n";
  const uint32_t from = kawa >= 10 ? kawa - 10 : 0;  // ten bytes either side, inside the image
  std::string window = image.substr(from, kawa + 11 - from);
  window = window.substr(0, window.find('\0'));
  const std::string p = std::to_string(kawa);
  auto corruption = [&](int gc) {
    return "Corruption at " + std::to_string(gc) + ". it = 2 jindex[it] = " + p + " db = \xBB str = " + window + "\n";
  };
  const std::string trace = " Creating: mydict.add \n" + corruption(1) + corruption(2) + Euc(" wnnkana is: ゆき\n") +
                            corruption(3) + Euc(" Getwnn wnnkana = ゆき\n") + Euc(" Getwnn wnnkanj = 雪\n") +
                            " Getwnn wnnkanj = \n\n" + Euc("Comparing ゆき and やま \n") +
                            "Comparison with result = 2\n" + " putdic called\n" + " Getnomik called  it = 2 jindex[it] is " +
                            p + " db is \xBB\n";
  ASSERT_GE(r.out.size(), trace.size());
  EXPECT_EQ(r.out.substr(r.out.size() - trace.size()), trace) << Utf8(r.out);
  EXPECT_EQ(ReadFile("mydict.add"), Euc("やま /山/\r\n"));
}

TEST(MissingFromWnn, TraceAtTheEndOfWnndict) {
  ScratchDir dir;
  const std::string dict = Euc("山 [やま] /m/\n川 /r/\n");
  WriteIndexedDictionary(dict);
  WriteFile("wnndict", "");
  RunResult r = RunTool("m");
  EXPECT_NE(r.out.find("Corruption at 1."), std::string::npos);
  EXPECT_EQ(r.out.find("Corruption at 2."), std::string::npos) << "nothing was read";
  EXPECT_NE(r.out.find("Comparing \xFF and " + Euc("やま") + " \nComparison with result = 91\n"), std::string::npos);
}

TEST(ReportCorruption, WindowIsClampedToTheImage) {
  ScratchDir dir;
  WriteDictionary("ab\ncd\n", {4});
  std::string out;
  Console con("", &out, nullptr);
  const Dictionary d = LoadChosenEntries(con);
  con.flush();
  out.clear();
  Trace trace{con};
  KanaEntries(d, trace, 1).report_corruption(2);
  con.flush();
  EXPECT_EQ(out, "Corruption at 2. it = 1 jindex[it] = 4 db = c str = \nab\ncd\n\n\n");
  EXPECT_TRUE(trace.on);
  out.clear();
  KanaEntries(d, trace, 2).report_corruption(1);  // past the end: position 0
  con.flush();
  EXPECT_EQ(out, "Corruption at 1. it = 2 jindex[it] = 0 db = \n str = \nab\ncd\n\n\n");
}

TEST(KanaEntries, FieldsStopAtTheLineEnd) {
  ScratchDir dir;
  // A reading and a headword without blank, bracket or slash before the newline.
  const std::string dict = Euc("かな\nつぎ [よみ] /x/\n");
  WriteDictionary(dict, {1});
  Console con("", nullptr, nullptr);
  const Dictionary d = LoadChosenEntries(con);
  Trace trace{con};
  KanaEntries kana(d, trace, 1);
  EXPECT_TRUE(kana.next());
  EXPECT_EQ(kana.reading, Euc("かな"));
  EXPECT_EQ(kana.headword, Euc("かな"));
  EXPECT_EQ(kana.entry(), 2u);
  EXPECT_FALSE(kana.next()) << "the end of the kana run";
}

TEST(MissingFromWnn, OpenFailures) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  ExpectToolFails("m", "Cannot open WNNDICT! \n");
  EXPECT_FALSE(FileExists("mydict.add"));
  WriteFile("wnndict", "");
  ASSERT_EQ(mkdir("mydict.add", 0700), 0);
  ExpectToolFails("m", "Cannot open mydict.add for output! \n");
}

TEST(MissingFromWnn, WnndictReadError) {
  ScratchDir dir;
  WriteIndexedDictionary(Euc(kDict));
  ASSERT_EQ(mkdir("wnndict", 0700), 0);
  ExpectToolFails("m", "Cannot read wnndict! \n");
}

}  // namespace

namespace {

// A kana run long enough that the entries are looked up by the cores in
// batches of growing size, with wnndict records read between them: the
// same additions as a plain reading of the table says.
TEST(MissingFromWnn, LongKanaRunLookedUpInBatches) {
  ScratchDir dir;
  std::vector<std::string> kana;
  for (unsigned c = 0xA2; c <= 0xF3 && kana.size() < 40; c += 2) kana.push_back(std::string("\xA4") + char(c));
  std::string dict, wnndict, want;
  int i = 0;
  for (const std::string& a : kana) {
    for (const std::string& b : kana) {
      for (const std::string& c : kana) {
        const std::string reading = a + b + c, headword = "\xB4\xC1" + std::to_string(i);
        dict += headword + " [" + reading + "] /g/\n";
        if (i % 3 == 0) wnndict += reading + " /" + headword + "/\n";    // held: not added
        if (i % 3 == 1) wnndict += reading + " /\xCA\xCC/\n";            // another form: added
        if (i % 3 != 0) want += reading + " /" + headword + "/\r\n";
        ++i;
      }
    }
  }
  ASSERT_EQ(i, 64000);
  WriteIndexedDictionary(dict);
  WriteFile("wnndict", wnndict);
  RunResult r = RunTool("m");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile("mydict.add") == want) << ReadFile("mydict.add").size() << " bytes, want " << want.size();
}

}  // namespace

// The merge shared among the cores against the merge from entry to entry,
// on dictionaries large enough for many shares and rounds: the same
// mydict.add, the same console text (the end-of-merge report among it), the
// same failure. Made from a seed: readings of few kana, so that they repeat;
// katakana-keyed entries among the hiragana ones; forms that are held and
// forms that are not.
namespace shared_merge {

const char* const kHiragana[] = {"あ", "い", "か", "き", "さ", "う"};  // ん is kept for the end
const char* const kKanji[] = {"亜", "愛", "化", "木", "差", "山"};

// The tables in EUC, converted once.
template <size_t N>
std::vector<std::string> EucOf(const char* const (&chars)[N]) {
  std::vector<std::string> v;
  for (const char* c : chars) v.push_back(Euc(c));
  return v;
}
const std::string& Hiragana(uint32_t k) {
  static const std::vector<std::string> euc = EucOf(kHiragana);
  return euc[k];
}
const std::string& Kanji(uint32_t k) {
  static const std::vector<std::string> euc = EucOf(kKanji);
  return euc[k];
}

// Letters that the index sorts with their case folded, the merge by their
// bytes: あa before あB in the index, after it in the merge.
const char kLetters[] = "aBcD";

std::string Reading(Rng& rng, bool katakana_first, bool letters) {
  // Now and then long enough that only its first 20 bytes are compared.
  const uint32_t chars = rng(20) == 0 ? 11 + rng(2) : 1 + rng(4);
  std::string r;
  for (uint32_t i = 0; i < chars; ++i) r += Hiragana(rng(6));
  if (katakana_first) r[0] = '\xA5';
  if (letters && rng(3) == 0) r += kLetters[rng(4)];
  return r;
}

std::string Folded(std::string_view r) {
  std::string f(r.substr(0, 20));
  for (char& c : f) {
    if (c == '\xA5') c = '\xA4';
  }
  return f;
}

struct Shape {
  const char* name;
  uint64_t seed;
  bool shuffled_index = false;    // the kana run out of order here and there
  bool wnn_past_the_run = false;  // wnndict goes on after the last kana reading
  bool katakana_last = false;     // the kana run ends on a katakana-keyed entry
  int unsorted_wnn_at = -1;       // a record out of order: its place, per mille of wnndict
  bool crlf = false;              // wnndict with carriage returns
  bool unsorted_tail = false;     // a record out of order after the one that ends the merge
  uint32_t more_before = 0;       // gloss-word entries added before the kana run
  bool letters = false;           // readings that end in a letter, small or capital
};

struct Outcome {
  std::string console, mydict, failure;
};

// The merge shared among the cores, or the one from entry to entry that
// the trace shows.
Outcome RunMerge(bool traced) {
  Outcome o;
  Console con("", &o.console, nullptr);
  try {
    const Dictionary d = LoadChosenEntries(con);
    AdditionOptions options;
    options.trace = traced;
    missing_from_wnn(d, options, con);
    con.flush();
    commit_replacements();
    o.mydict = ReadFile("mydict.add");
  } catch (const Failure& f) {
    con.flush();
    discard_replacements();
    o.failure = f.message;
  }
  return o;
}

TEST(MissingFromWnn, SharedMergeIsTheMergeInOrder) {
  const Shape shapes[] = {
      {"in order", 1},
      {"wnndict past the kana run", 2, false, true},
      {"kana run ends on katakana", 3, false, true, true},
      {"index out of order", 4, true, true},
      {"wnndict out of order early", 5, false, false, false, 100},
      {"wnndict out of order past the merge", 6, false, true, false, -1, false, true},
      {"carriage returns", 7, false, true, false, -1, true},
      // More than 16 MB of index before the run, which the merge lets go of.
      {"a large index before the kana run", 8, false, true, false, -1, false, false, 4300000},
      // Shares that begin at a reading the merge in order has passed.
      {"readings with letters", 9, false, true, false, -1, false, false, 0, true},
  };
  for (const Shape& shape : shapes) {
    ScratchDir dir;
    Rng rng{shape.seed};
    std::string dict;
    struct Entry {
      std::string folded;
      uint32_t pos;
    };
    std::vector<uint32_t> before, after;  // gloss words, kanji words
    std::vector<Entry> kana;
    for (int line = 0; line < 40000; ++line) {
      const uint32_t at = uint32_t(dict.size() + 1);
      const std::string reading = Reading(rng, rng(8) == 0, shape.letters);
      if (rng(10) == 0) {  // a kana headword, its own reading
        dict += reading + " /k" + std::to_string(line) + "/\n";
        kana.push_back({Folded(reading), at});
        continue;
      }
      const std::string head = std::string(Kanji(rng(6))) + (rng(2) ? Kanji(rng(6)) : "");
      dict += head + " [" + reading + "] /g" + std::to_string(line) + "/\n";
      kana.push_back({Folded(reading), at + uint32_t(head.size() + 2)});
      if (rng(4) == 0) before.push_back(uint32_t(dict.size()) - 2 - uint32_t(std::to_string(line).size()));
      if (rng(4) == 0) after.push_back(at);
    }
    if (shape.katakana_last) {
      const uint32_t at = uint32_t(dict.size() + 1);
      dict += Euc("ンンンンン") + " /z/\n";
      kana.push_back({"", at});
    } else {
      const uint32_t at = uint32_t(dict.size() + 1);
      // The last two readings differ, so that wnndict may go on between them.
      dict += Euc("んんんんん") + " /y/\n" + Euc("山 [んんんんんん] /y/\n");
      kana.push_back({"", at});
      kana.push_back({"", at + uint32_t(Euc("んんんんん /y/\n山 [").size())});
    }
    // Entries before the run in number: positions in a run of letters,
    // whose keys are all twenty of them, in the builder's order as they
    // stand.
    std::vector<uint32_t> run_of_letters;
    if (shape.more_before > 0) {
      const uint32_t at = uint32_t(dict.size() + 4);
      dict += "x /" + std::string(shape.more_before + 20, 'h') + "/\n";
      for (uint32_t k = 0; k < shape.more_before; ++k) run_of_letters.push_back(at + k);
    }
    // The index in the builder's order, but for a shuffled kana run.
    std::vector<uint32_t> kana_pos;
    for (const Entry& e : kana) kana_pos.push_back(e.pos);
    kana_pos = InBuilderOrder(dict, kana_pos);
    if (shape.shuffled_index) {
      for (int k = 0; k < 300; ++k) std::swap(kana_pos[rng(uint32_t(kana_pos.size()))], kana_pos[rng(uint32_t(kana_pos.size()))]);
    }
    std::vector<uint32_t> entries = InBuilderOrder(dict, before);
    entries.insert(entries.end(), run_of_letters.begin(), run_of_letters.end());
    entries.insert(entries.end(), kana_pos.begin(), kana_pos.end());
    after = InBuilderOrder(dict, after);
    entries.insert(entries.end(), after.begin(), after.end());
    WriteDictionary(dict, entries);

    // wnndict: every reading of few kana once, in order, with some of the
    // headwords that have it.
    std::vector<std::string> readings;
    for (int len = 1; len <= 4; ++len) {
      std::vector<int> digit(size_t(len), 0);
      for (;;) {
        std::string r;
        for (int k : digit) r += Hiragana(uint32_t(k));
        readings.push_back(r);
        if (shape.letters && len <= 2) {
          for (const char* l = kLetters; *l; ++l) readings.push_back(r + *l);
          readings.push_back(r + "C");  // between B and a, as the merge sorts
        }
        size_t i = 0;
        while (i < digit.size() && ++digit[i] == 6) digit[i++] = 0;
        if (i == digit.size()) break;
      }
    }
    std::sort(readings.begin(), readings.end(), [](const std::string& a, const std::string& b) { return Folded(a) < Folded(b); });
    std::string wnn;
    const char* const eol = shape.crlf ? "\r\n" : "\n";
    for (size_t i = 0; i < readings.size(); ++i) {
      if (shape.unsorted_wnn_at >= 0 && i == readings.size() * size_t(shape.unsorted_wnn_at) / 1000) {
        wnn += Euc("んん /x/") + eol;  // sorts after the next records
      }
      if (rng(50) == 0) wnn += "abc /x/" + std::string(eol);  // not kana: never checked
      if (rng(50) == 0) wnn += Euc("か漢じ /x/") + eol;       // marked: sorts first
      wnn += readings[i] + " /";
      const int forms = rng(3) == 0 ? 12 : int(rng(4));
      for (int f = 0; f < forms; ++f) wnn += Kanji(rng(6)) + (rng(2) ? Kanji(rng(6)) : "") + "/";
      wnn += eol;
    }
    if (shape.wnn_past_the_run) wnn += Euc("んんんんん /雪/") + eol + Euc("んんんんんんんん /雪/") + eol;
    if (shape.unsorted_tail) wnn += Euc("あ /x/") + eol;
    WriteFile("wnndict", wnn);

    const Outcome in_order = RunMerge(true), shared = RunMerge(false);
    EXPECT_EQ(shared.failure, in_order.failure) << shape.name;
    EXPECT_TRUE(shared.mydict == in_order.mydict) << shape.name;
    // The shared merge's console holds what the traced one shows beside
    // its trace lines.
    EXPECT_EQ(shared.console.find("Corruption at 1") != std::string::npos,
              in_order.console.find("Corruption at 1") != std::string::npos)
        << shape.name;
    // An index out of order is refused by both, at the same entry.
    EXPECT_EQ(in_order.failure.empty(), shape.unsorted_wnn_at < 0 && !shape.shuffled_index) << shape.name;
    if (shape.shuffled_index) {
      EXPECT_NE(in_order.failure.find("is out of order!"), std::string::npos) << in_order.failure;
    }
    if (in_order.failure.empty()) {
      EXPECT_GT(in_order.mydict.size(), 10000u) << shape.name;
      EXPECT_EQ(shared.console.find("Corruption at 1") != std::string::npos, shape.wnn_past_the_run && !shape.katakana_last)
          << shape.name;
    }
  }
}

}  // namespace shared_merge

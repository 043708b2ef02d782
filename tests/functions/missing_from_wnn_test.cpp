// Key m: the Wnn reader, the kana entries and the merge into mydict.add.
#include <sys/stat.h>

#include <memory>

#include "helpers.h"
#include "src/dict/dictionary.h"
#include "src/functions/kana_entries.h"
#include "src/functions/wnn_reader.h"

namespace {

// A Wnn reader on wnndict beside a dictionary whose cursor stands on a
// kana entry.
struct WnnFixture {
  ScratchDir dir;
  std::string out;
  Console con{"", &out, nullptr};
  Dictionary d;
  Trace trace{con};
  InFile in;
  std::unique_ptr<KanaEntries> kana;
  std::unique_ptr<WnnReader> wnn;
  explicit WnnFixture(const std::string& wnndict) {
    WriteDictionary(Euc("あ /a/\n"), {1});
    WriteFile("wnndict", wnndict);
    d = load_dictionary({}, con);
    con.flush();
    out.clear();
    kana = std::make_unique<KanaEntries>(d, trace, 1);
    EXPECT_TRUE(in.open("wnndict", Mode::Text));
    wnn = std::make_unique<WnnReader>(in, trace, *kana);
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
  EXPECT_EQ(RunTool("m").status, 0);
  EXPECT_EQ(ReadFile("mydict.add"), "");
  // The kana run reaching down to subscript 1.
  WriteDictionary(dict, {PosOf(dict, Euc("あい")), 1});
  EXPECT_EQ(RunTool("m").status, 0);
  EXPECT_EQ(ReadFile("mydict.add"), Euc("あい /愛/") + "\r\n");
}

TEST(MissingFromWnn, TraceAfterTheLastHiraganaEntry) {
  ScratchDir dir;
  const std::string dict = Euc("山 [やま] /m/\n川 /r/\n");
  const uint32_t kawa = PosOf(dict, Euc("川"));
  WriteDictionary(dict, {PosOf(dict, Euc("やま")), kawa});
  WriteFile("wnndict", Euc("ゆき /雪/\n"));
  RunResult r = RunTool("m");
  EXPECT_EQ(r.status, 0);
  std::string image = "\n" + dict + "\n";
  std::string window = image.substr(kawa - 10, 21);
  window = window.substr(0, window.find('\0'));
  const std::string p = std::to_string(kawa);
  auto corruption = [&](int gc) {
    return "Corruption at " + std::to_string(gc) + ". it = 2 jindex[it] = " + p + " db = \xC0 str = " + window + "\n";
  };
  const std::string trace = " Creating: mydict.add \n" + corruption(1) + corruption(2) + Euc(" wnnkana is: ゆき\n") +
                            corruption(3) + Euc(" Getwnn wnnkana = ゆき\n") + Euc(" Getwnn wnnkanj = 雪\n") +
                            " Getwnn wnnkanj = \n\n" + Euc("Comparing ゆき and やま \n") +
                            "Comparison with result = 2\n" + " putdic called\n" + " Getnomik called  it = 2 jindex[it] is " +
                            p + " db is \xC0\n";
  ASSERT_GE(r.out.size(), trace.size());
  EXPECT_EQ(r.out.substr(r.out.size() - trace.size()), trace) << Utf8(r.out);
  EXPECT_EQ(ReadFile("mydict.add"), Euc("やま /山/\r\n"));
}

TEST(MissingFromWnn, TraceAtTheEndOfWnndict) {
  ScratchDir dir;
  const std::string dict = Euc("山 [やま] /m/\n川 /r/\n");
  WriteDictionary(dict, {PosOf(dict, Euc("やま")), PosOf(dict, Euc("川"))});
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
  const Dictionary d = load_dictionary({}, con);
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
  const Dictionary d = load_dictionary({}, con);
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

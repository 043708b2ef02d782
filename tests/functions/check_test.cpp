// check: one small dictionary per finding, with its line, column, severity
// and status; the JSON form parsed; and the index against the dictionary.
#include <map>

#include "helpers.h"

namespace {

RunResult Check(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {kRazerara, "-q", "check"};
  argv.insert(argv.end(), options.begin(), options.end());
  return RunProgram(argv, "");
}

struct Row {
  const char* name;
  std::string dict;   // EUC-JP
  std::string first;  // the first finding as printed, "" for none
  int status;
};

TEST(Check, OneFindingADictionary) {
  const Row rows[] = {
      {"clean", Euc("漢字 [かんじ] /Chinese characters/\nかな /kana/\n"), "", 0},
      {"a lead byte without its second byte", "a /b\xB4/\n", "nomik:1:5: error: a lead byte without its second byte", 1},
      {"0x8E cut short", "a /\x8E/\n", "nomik:1:4: error: 0x8E without its half-width kana", 1},
      {"0x8F cut short", "a /\x8F\xB0/\n", "nomik:1:4: error: 0x8F without its two bytes", 1},
      {"a byte 0x80 to 0xA0 alone", "a /\x90x/\n", "nomik:1:4: error: a byte that is not EUC-JP", 1},
      {"NUL", std::string("a /b\0c/\n", 8), "nomik:1:5: error: NUL byte", 1},
      {"another control byte", "a /b\x07/\n", "nomik:1:5: warning: control byte 0x07", 0},
      {"no gloss", "abc\n", "nomik:1:4: error: no gloss (no \"/\")", 1},
      {"a bracket not closed", Euc("漢 [かん /x/\n"), "nomik:1:4: error: \"[\" is not closed", 1},
      {"a bracket closed twice", Euc("漢 [かん]] /x/\n"), "nomik:1:10: error: \"]\" closed twice", 1},
      {"a bracket that closes nothing", Euc("漢 かん] /x/\n"), "nomik:1:8: error: \"]\" closes no \"[\"", 1},
      {"a reading not kana", Euc("漢 [か漢] /x/\n"), "nomik:1:7: warning: reading is not kana", 0},
      {"an empty gloss", "a /b//c/\n", "nomik:1:5: warning: empty gloss", 0},
      {"an empty gloss after a long gloss that holds brackets", "a /see [b] and ]c[ here, a gloss of some twenty words//d/\n",
       "nomik:1:54: warning: empty gloss", 0},
      {"a control byte after a long gloss", "a /" + std::string(20, 'x') + "\x07/\n", "nomik:1:24: warning: control byte 0x07", 0},
      {"blanks at the end", "a /b/  \n", "nomik:1:6: warning: blanks at the end of the line", 0},
      {"a headword beginning with a blank", " a /b/\n", "nomik:1:1: warning: headword begins with a blank", 0},
      {"a line repeated", "a /b/\nc /d/\na /b/\n", "nomik:3:1: warning: repeats line 1", 0},
      {"no newline at the end", "a /b/", "nomik:1:6: warning: no newline at the end of the file", 0},
      {"an empty line", "a /b/\n\nc /d/\n", "nomik:2:1: warning: empty line", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScratchDir dir;
    WriteIndexedDictionary(r.dict);
    const RunResult got = Check({});
    EXPECT_EQ(got.status, r.status) << got.err;
    const std::string first = got.err.substr(0, got.err.find('\n'));
    if (r.first.empty()) {
      EXPECT_EQ(got.err, "nomik: 0 errors, 0 warnings; nomik.zri: fits\n");
    } else {
      EXPECT_EQ(first, r.first);
      EXPECT_NE(got.err.find("; nomik.zri: fits\n"), std::string::npos) << "a built index fits: " << got.err;
    }
  }
}

// The JSON lines, read back by a plain reader of their fields.
TEST(Check, JsonLines) {
  ScratchDir dir;
  WriteIndexedDictionary("a /b\xB4/\nc /\"q\"//\n");
  const RunResult r = Check({"--format", "json"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::map<std::string, std::string>> records;
  for (size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1) {
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    ASSERT_EQ(line.front(), '{');
    ASSERT_EQ(line.back(), '}');
    std::map<std::string, std::string> fields;
    for (size_t i = 1; i < line.size() - 1;) {
      ASSERT_EQ(line[i], '"');
      const size_t key_end = line.find('"', i + 1);
      const std::string key = line.substr(i + 1, key_end - i - 1);
      ASSERT_EQ(line[key_end + 1], ':');
      size_t v = key_end + 2;
      std::string value;
      if (line[v] == '"') {
        for (++v; line[v] != '"'; ++v) value += line[v] == '\\' ? line[++v] : line[v];
        ++v;
      } else {
        while (v < line.size() - 1 && line[v] != ',') value += line[v++];
      }
      fields[key] = value;
      i = line[v] == ',' ? v + 1 : v;
    }
    records.push_back(fields);
  }
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["file"], "nomik");
  EXPECT_EQ(records[0]["line"], "1");
  EXPECT_EQ(records[0]["column"], "5");
  EXPECT_EQ(records[0]["severity"], "error");
  EXPECT_EQ(records[0]["message"], "a lead byte without its second byte");
  EXPECT_EQ(records[1]["line"], "2");
  EXPECT_EQ(records[1]["message"], "empty gloss");
  EXPECT_EQ(r.err, "nomik: 1 error, 1 warning; nomik.zri: fits\n");
}

TEST(Check, MaxStopsAfterNFindings) {
  ScratchDir dir;
  WriteIndexedDictionary("a /b//\nc /d//\ne /f//\n");
  const RunResult r = Check({"--max", "2"});
  // It says no more than that, but counts every finding (the status counts
  // every error), and checks the index.
  EXPECT_EQ(r.err, "nomik:1:5: warning: empty gloss\nnomik:2:5: warning: empty gloss\nnomik: 0 errors, 3 warnings; "
                   "nomik.zri: fits\n");
  EXPECT_EQ(r.status, 0);
  // An error past --max still makes the status 1.
  WriteIndexedDictionary("a /b//\nc [d /e/\n");
  const RunResult e = Check({"--max", "1"});
  EXPECT_EQ(e.err, "nomik:1:5: warning: empty gloss\nnomik: 1 error, 1 warning; nomik.zri: fits\n");
  EXPECT_EQ(e.status, 1);
}

// A fresh index fits; one cut short, two entries swapped, one of an edited
// dictionary, one of another length: status 1, the first entry that
// differs named.
TEST(Check, TheIndexAgainstTheDictionary) {
  ScratchDir dir;
  WriteFile("nomik", ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/nomik"));
  WriteFile("nomik.zri", ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/nomik.zri"));
  RunResult r = Check({"--index-only"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "nomik: not checked; nomik.zri: fits\n");
  const std::string zri = ReadFile("nomik.zri");
  const uint32_t entries = uint32_t(zri.size() / 4) - 1;

  WriteFile("cut.zri", zri.substr(0, 4 * 100));
  r = RunProgram({kRazerara, "-q", "--index", "cut.zri", "check", "--index-only"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cut.zri:100: error: entry 100 is missing: the index ends at entry 99 of " +
                       std::to_string(entries) + "\nnomik: not checked; cut.zri: does not fit (entry 100)\n");

  std::string swapped = zri;
  std::swap_ranges(swapped.begin() + 4 * 10, swapped.begin() + 4 * 11, swapped.begin() + 4 * 11);
  WriteFile("swapped.zri", swapped);
  r = RunProgram({kRazerara, "-q", "--index", "swapped.zri", "check", "--index-only"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "swapped.zri:11: error: entry 11 is out of order");

  std::string edited = ReadFile("nomik");
  edited[edited.find("tea")] = 'z';  // the same length: entry 0 still fits
  WriteFile("edited", edited);
  r = RunProgram({kRazerara, "-q", "--dict", "edited", "--index", "nomik.zri", "check", "--index-only"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nomik.zri: does not fit (entry "), std::string::npos) << r.err;

  WriteFile("short", edited.substr(0, edited.size() - 1));
  r = RunProgram({kRazerara, "-q", "--dict", "short", "--index", "nomik.zri", "check", "--index-only"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "nomik.zri: error: entry 0 holds " + std::to_string(edited.size()) + ", but the dictionary holds " +
                std::to_string(edited.size() - 1) + " bytes: the dictionary changed since the index was built; "
                                                   "rebuild it with razerara-index short nomik.zri");
}

// A dictionary large enough to be checked in parts: the findings in line
// order whatever part they fall in, a repeat of a line of another part
// named, --max counted across the parts, and the index fits.
TEST(Check, ADictionaryOfManyParts) {
  ScratchDir dir;
  std::vector<std::string> lines;
  for (int i = 1; i <= 3000; ++i) {
    char line[128];
    snprintf(line, sizeof line, "w%04d /gloss number %04d, long enough to fill a line of a dictionary of tests/", i, i);
    lines.push_back(line);
  }
  lines[5 - 1] = "a /b\x07/";
  lines[1500 - 1] = lines[10 - 1];
  lines[2900 - 1] = "w2900 [abc /x/";
  lines[2999 - 1] = lines[10 - 1];
  std::string dict;
  for (const std::string& l : lines) dict += l + "\n";
  WriteIndexedDictionary(dict);
  const std::string findings =
      "nomik:5:5: warning: control byte 0x07\n"
      "nomik:1500:1: warning: repeats line 10\n"
      "nomik:2900:7: error: \"[\" is not closed\n"
      "nomik:2999:1: warning: repeats line 10\n";
  RunResult r = Check({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, findings + "nomik: 1 error, 3 warnings; nomik.zri: fits\n");
  r = Check({"--max", "3"});
  EXPECT_EQ(r.err, findings.substr(0, findings.rfind("nomik:2999")) + "nomik: 1 error, 3 warnings; nomik.zri: fits\n");
}

// A block of lines pasted again is one finding, said at its first line,
// however many parts of the text it spans; a line repeated alone, and a
// run broken by a line of its own, are said as they are.
TEST(Check, ABlockRepeatedIsOneFinding) {
  ScratchDir dir;
  std::string block;
  for (int i = 1; i <= 20000; ++i) block += "w" + std::to_string(i) + " /the gloss of word " + std::to_string(i) + "/\n";
  // Lines 1-20000, 20001-40000 the block again, 40001 a line of its own,
  // 40002 line 7 again, 40003-40005 lines 100-102 again.
  std::string dict = block + block + "new /a line of its own/\n";
  dict += "w7 /the gloss of word 7/\nw100 /the gloss of word 100/\nw101 /the gloss of word 101/\nw102 /the gloss of word 102/\n";
  WriteIndexedDictionary(dict);
  const RunResult r = Check({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "nomik:20001:1: warning: repeats line 1; lines 20002 to 40000 repeat lines 2 to 20000\n"
            "nomik:40002:1: warning: repeats line 7\n"
            "nomik:40003:1: warning: repeats line 100; lines 40004 to 40005 repeat lines 101 to 102\n"
            "nomik: 0 errors, 3 warnings; nomik.zri: fits\n");
}

// More findings than a part keeps in memory: said all the same, in order.
TEST(Check, ManyFindingsInEachPart) {
  ScratchDir dir;
  std::string dict, expected;
  for (int i = 1; i <= 20000; ++i) {
    char line[32];
    snprintf(line, sizeof line, "k%05d /\x01\x02\x03//\n", i);
    dict += line;
    const std::string at = "nomik:" + std::to_string(i) + ":";
    expected += at + "9: warning: control byte 0x01\n" + at + "10: warning: control byte 0x02\n" + at +
                "11: warning: control byte 0x03\n" + at + "12: warning: empty gloss\n";
  }
  WriteIndexedDictionary(dict);
  const RunResult r = Check({"--no-index"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, expected + "nomik: 0 errors, 80000 warnings; nomik.zri: not checked\n");
}

// An index of as many entries as the builder's, in order, each where a word
// may start, but not the builder's words: named at its first such entry.
TEST(Check, AnIndexOfOtherWordsOfTheSameCount) {
  ScratchDir dir;
  WriteFile("nomik", "x /abc/\n");  // the builder's words: 1 and 4
  auto entries = [](std::vector<uint32_t> e) {
    std::string zri;
    for (uint32_t v : e) zri.append(reinterpret_cast<const char*>(&v), 4);  // little-endian, as this machine
    return zri;
  };
  WriteFile("nomik.zri", entries({8, 5, 1}));  // "bc/" before "x /abc/": in order, but 5 is no word
  const RunResult r = Check({"--index-only"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nomik.zri:1: error: entry 1 is no word razerara-index indexes\n"
                   "nomik: not checked; nomik.zri: does not fit (entry 1)\n");
}

// Every index the builder makes fits, with and without --all-words.
TEST(Check, EveryBuiltIndexFits) {
  ScratchDir dir;
  WriteFile("nomik", Euc("the cat /is on the mat/\n猫 [ねこ] /a cat/\n"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--all-words"}}) {
    std::vector<std::string> argv = {kRazeraraIndex};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(argv, "").status, 0);
    const RunResult r = Check({"--index-only"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "nomik: not checked; nomik.zri: fits\n");
  }
}

}  // namespace

namespace {

// In a UTF-8 file the columns are those of the file's bytes, the first
// line's counted from after its byte order mark.
TEST(Check, ColumnsOfAUtf8FileAfterItsByteOrderMark) {
  ScratchDir dir;
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    WriteFile("u", mark + "\xE6\xBC\xA2 [x /y/\ncd [z /w/\n");  // 漢 is three bytes
    const RunResult r = RunProgram({kRazerara, "-q", "--dict", "u", "check", "--no-index"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "u:1:5: error: \"[\" is not closed\n"
              "u:2:4: error: \"[\" is not closed\n"
              "u: 2 errors, 0 warnings; u.zri: not checked\n")
        << (mark.empty() ? "no mark" : "a mark");
  }
}

}  // namespace

namespace {

// Every JSON line is UTF-8: a file name in EUC-JP is escaped byte by byte,
// and the text a finding quotes from an EUC-JP dictionary is made UTF-8.
TEST(Check, JsonLinesAreUtf8WhateverTheNames) {
  ScratchDir dir;
  const std::string name = Euc("辞書");  // \xBC\xAD\xBD\xF1
  WriteFile(name, Euc("漢字 [かんじ /x/\n"));
  const RunResult r = RunProgram({kRazerara, "-q", "--dict", name, "check", "--no-index", "--format", "json"}, "");
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.out.empty());
  EXPECT_TRUE(Iconv(r.out, "UTF-8", "UTF-8").has_value()) << "well-formed UTF-8";
  EXPECT_EQ(r.out.substr(0, 34), "{\"file\":\"\\u00bc\\u00ad\\u00bd\\u00f1\"") << r.out;
}

}  // namespace

namespace {

// What check once passed over: a line without a headword, glosses of which
// none is written, a UTF-8 line appended to an EUC-JP file (said once,
// not byte by byte), and the findings of one line in the order of their
// columns.
TEST(Check, LinesItOncePassedOver) {
  struct Case {
    const char* name;
    std::string line;  // the dictionary's second line
    std::string findings;
  } cases[] = {
      {"no headword", "/no headword/", "nomik:2:1: error: no headword\n"},
      {"blanks alone before the glosses", "  /x/", "nomik:2:1: error: no headword\n"},
      {"no gloss written", Euc("４° [しど] /"), "nomik:2:13: warning: no gloss between the slashes\n"},
      {"a UTF-8 line", "\xE6\x96\xB0\xE8\xAA\x9E [\xE3\x81\x97\xE3\x82\x93\xE3\x81\x94] /new word/",
       "nomik:2:1: error: this line is UTF-8 (the file is EUC-JP): convert it with iconv\n"},
      {"columns in order", "a\x01 [x /y/z ",
       "nomik:2:2: warning: control byte 0x01\n"
       "nomik:2:4: error: \"[\" is not closed\n"
       "nomik:2:10: warning: the glosses are not closed with \"/\"\n"
       "nomik:2:11: warning: blanks at the end of the line\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteIndexedDictionary(Euc("猫 [ねこ] /cat/\n") + c.line + "\n");  // an EUC-JP file
    const RunResult r = Check({"--no-index"});
    EXPECT_EQ(r.err.substr(0, r.err.rfind("nomik: ")), c.findings) << c.name;
  }
}

}  // namespace

// export --to dictd: the database dictd itself answers from (DEFINE of a
// headword, a reading and a gloss word; MATCH by prefix), and its files
// read back here: the index in dictd's order, every offset inside the
// data, each definition a line of the dictionary.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

#include "helpers.h"
#include "src/dict/dictd_database.h"

namespace {

const std::string kSample = std::string(RAZERARA_SAMPLE_DIR) + "/nomik";

TEST(Dictd, Base64Numbers) {
  const std::pair<uint64_t, const char*> table[] = {{0, "A"}, {1, "B"}, {25, "Z"}, {26, "a"}, {52, "0"},
                                                    {62, "+"}, {63, "/"}, {64, "BA"}, {4095, "//"}, {4096, "BAA"}};
  for (const auto& [n, digits] : table) {
    EXPECT_EQ(dictd::base64_number(n), digits) << n;
    EXPECT_EQ(dictd::number_of_base64(digits), n) << digits;
  }
}

std::string Gunzip(const std::string& name) {
  gzFile f = gzopen(name.c_str(), "rb");
  std::string out;
  char buf[65536];
  for (int n; f && (n = gzread(f, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  if (f) gzclose(f);
  return out;
}

// The files of a dictionary large enough for many chunks, read back.
TEST(Dictd, FilesReadBack) {
  ScratchDir dir;
  std::string dict;
  for (int k = 0; k < 6000; ++k) dict += "w" + std::to_string(k) + " [よみ" + std::to_string(k % 7) + "] /Gloss" + std::to_string(k) + " of it/\n";
  WriteFile("nomik", Euc(dict));
  const RunResult r = RunProgram({kRazerara, "-q", "export", "--to", "dictd", "-o", "db"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string data = Gunzip("db.dict.dz"), index = ReadFile("db.index");
  ASSERT_GT(data.size(), 3u * 58315u) << "several chunks";
  std::vector<std::string> words;
  size_t lines = 0, found_late = 0;
  for (size_t at = 0; at < index.size(); ++lines) {
    const size_t nl = index.find('\n', at);
    const std::string line = index.substr(at, nl - at);
    at = nl + 1;
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    ASSERT_NE(t2, std::string::npos) << line;
    words.push_back(line.substr(0, t1));
    const uint64_t off = dictd::number_of_base64(line.substr(t1 + 1, t2 - t1 - 1));
    const uint64_t len = dictd::number_of_base64(line.substr(t2 + 1));
    ASSERT_LE(off + len, data.size()) << line;
    const std::string def = data.substr(off, len);
    if (words.back().starts_with("00-database-")) continue;
    // A line of the dictionary, holding its word.
    EXPECT_NE(dict.find(def), std::string::npos) << def;
    EXPECT_EQ(def.back(), '\n');
    std::string lower = def;
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    EXPECT_NE(lower.find(words.back()), std::string::npos) << words.back() << " in " << def;
    found_late += def == "w5999 [よみ0] /Gloss5999 of it/\n";  // by w5999, よみ0 and gloss
  }
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end())) << "dictd's order: bytes, capitals made small";
  EXPECT_EQ(found_late, 3u);
  EXPECT_EQ(std::find(words.begin(), words.end(), "of"), words.end()) << "no stop words, as in the index";
}

// A word a line holds twice is one look-up word of it, in a dictionary
// large enough to be split among the cores (a line cut between two parts
// once gave its word twice).
TEST(Dictd, AWordOnceALine) {
  ScratchDir dir;
  std::string dict;
  const int kLines = 30011;  // prime: the parts do not all begin at lines
  for (int k = 0; k < kLines; ++k) dict += "de [で] /cat/cat/cat de/cat/cat/cat/\n";
  WriteFile("nomik", Euc(dict));
  const RunResult r = RunProgram({kRazerara, "-q", "export", "--to", "dictd", "-o", "db"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string index = ReadFile("db.index");
  std::vector<std::string> lines;
  for (size_t at = 0; at < index.size();) {
    const size_t nl = index.find('\n', at);
    lines.push_back(index.substr(at, nl - at));
    at = nl + 1;
  }
  // de, で and cat for each line, and the database's five.
  EXPECT_EQ(lines.size(), size_t(3 * kLines + 5));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
}

// dictd answers from the export of the sample, on standard input.
TEST(Dictd, TheRealServerAnswers) {
  ScratchDir dir;
  if (RunProgram({"/bin/sh", "-c", "command -v dictd || test -x /usr/sbin/dictd"}, "").status != 0) {
    GTEST_SKIP() << "dictd is not installed (install-deps installs it as root)";
  }
  WriteFile("nomik", ReadFile(kSample));
  ASSERT_EQ(RunProgram({kRazerara, "-q", "export", "--to", "dictd"}, "").status, 0);
  // dictd reads them as its own user.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  WriteFile("dictd.conf", "database nomik { data " + dir.path() + "/nomik.dict.dz index " + dir.path() + "/nomik.index }\n");
  const RunResult r = RunProgram({"/bin/sh", "-c", "PATH=$PATH:/usr/sbin exec dictd -c dictd.conf -i"},
                                 "DEFINE nomik 漢字\nDEFINE nomik ねこ\nDEFINE nomik kanji\nMATCH nomik prefix tele\nQUIT\n");
  ASSERT_NE(r.out, "") << r.err;
  EXPECT_NE(r.out.find("151 \"漢字\" nomik \"nomik\"\r\n漢字 [かんじ] /Chinese characters/kanji/\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("151 \"ねこ\" nomik \"nomik\"\r\n猫 [ねこ] /cat/\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("151 \"kanji\" nomik \"nomik\"\r\n漢字 [かんじ] /Chinese characters/kanji/\r\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("152 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nomik \"telephone\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nomik \"television\""), std::string::npos) << r.out;
}

}  // namespace

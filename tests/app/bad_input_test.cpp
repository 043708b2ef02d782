// What every menu function does with bad input and failing output: one
// clear message, a failing status, and no crash.
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

#include "helpers.h"
#include "src/dict/index_builder.h"

namespace {

const std::string kDict =
    Euc("漢字 [かんじ] /Chinese characters/kanji/\nかんじ /feeling/\n猫 [ねこ] /cat/\n猫 [ねこ] /cat/\n");
const std::string kWnn = Euc("かんじ /漢字/\n");


// The three inputs, all good.
void GoodFiles() {
  WriteIndexedDictionary(kDict);
  WriteFile("wnndict", kWnn);
}

struct Row {
  const char* name;
  std::function<void()> setup;
  std::string keys;
  int status;
  std::string err;  // exactly; "*" for any
  std::vector<std::string> exist, absent;
};

const std::string kLoadKeys[] = {"m", "p0n", "s9\n", "d", "h"};

void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    ScratchDir dir;
    row.setup();
    RunResult r = RunTool(row.keys);
    EXPECT_EQ(r.status, row.status) << row.name << " [" << row.keys << "] " << r.err;
    if (row.err != "*") {
      EXPECT_EQ(r.err, row.err) << row.name << " [" << row.keys << "]";
    }
    for (const auto& f : row.exist) EXPECT_TRUE(FileExists(f)) << row.name << ": " << f;
    for (const auto& f : row.absent) EXPECT_FALSE(FileExists(f)) << row.name << ": " << f;
  }
}

TEST(BadInput, MissingAndEmptyInputs) {
  std::vector<Row> rows;
  for (const std::string& k : kLoadKeys) {
    rows.push_back({"missing nomik", [] { WriteFile("wnndict", kWnn); }, k, 1, "", {}, {"nomik.prn", "nomik.dup"}});
    rows.push_back({"missing nomik.zri", [] { WriteFile("nomik", kDict), WriteFile("wnndict", kWnn); }, k, 1,
                    "Cannot open nomik.zri! \n", {}, {"nomik.prn", "mydict.add", "nomik1.srt"}});
    rows.push_back({"empty nomik and index", [] { WriteFile("nomik", ""), WriteFile("nomik.zri", ""), WriteFile("wnndict", ""); },
                    k, 0, "", {}, {}});
  }
  rows.push_back({"missing wnndict, key m", [] { WriteIndexedDictionary(kDict); }, "m", 1, "Cannot open WNNDICT! \n", {},
                  {"mydict.add"}});
  rows.push_back({"missing wnndict, key k", [] { WriteIndexedDictionary(kDict); }, "k", 1, "Cannot open WNNDICT! \n", {},
                  {"nomik.knj"}});
  rows.push_back({"missing nomik, key c", [] {}, "c", 1, "Cannot open NOMIK! \n", {}, {"nomik.kjc"}});
  rows.push_back({"missing nomik, key k", [] { WriteFile("wnndict", kWnn); }, "k", 1, "Cannot open NOMIK! \n", {},
                  {"nomik.knj"}});
  rows.push_back({"empty nomik, key c", [] { WriteFile("nomik", ""); }, "c", 0, "", {"nomik.kjc"}, {}});
  rows.push_back({"empty files, key k", [] { WriteFile("nomik", ""), WriteFile("wnndict", ""); }, "k", 0, "", {"nomik.knj"}, {}});
  RunRows(rows);
}

TEST(BadInput, IndexShapes) {
  std::vector<Row> rows;
  const uint32_t L = uint32_t(kDict.size());
  struct Shape {
    const char* name;
    std::string zri;
    int status;
    std::string err;
  } shapes[] = {
      // No entry 0 beside a dictionary that is not empty: no index of it.
      {"index of 0 bytes", "", 1, "nomik.zri is empty, but nomik holds 90 bytes! Rebuild it with razerara-index.\n"},
      {"index of 3 bytes", "abc", 1, "nomik.zri is empty, but nomik holds 90 bytes! Rebuild it with razerara-index.\n"},
      // Entry 0 alone: an index cut short, of none of the text's words.
      // (each command names the count it holds to the text: "*")
      {"index of 4 bytes", Entries({L}), 1, "*"},
      {"index of 4n+2 bytes", build_index_file(kDict, false) + "zz", 0, ""},
      {"entry 0 alone, of another length", Entries({L + 1}), 1,
       "nomik.zri was made for a dictionary of 91 bytes, but nomik holds 90! Rebuild it with razerara-index.\n"},
      {"entry pointing at 0", Entries({L, 1, 0}), 1, "Index entry 2 points outside the dictionary! \n"},
      {"entry pointing at L + 1", Entries({L, L + 1}), 1, "Index entry 1 points outside the dictionary! \n"},
      {"entry far beyond", Entries({L, 1, 0xFFFFFFF0u}), 1, "Index entry 2 points outside the dictionary! \n"},
  };
  for (const auto& s : shapes) {
    for (const std::string& k : kLoadKeys) {
      std::string zri = s.zri;
      rows.push_back({s.name, [zri] { WriteFile("nomik", kDict), WriteFile("nomik.zri", zri), WriteFile("wnndict", kWnn); },
                      k, s.status, s.err, {}, {}});
    }
  }
  ASSERT_EQ(L, 90u);
  RunRows(rows);
}

// Inputs that are wrong in content but not in form: the run must end with
// status 0 or with status 1 and a message, never crash; what it writes is
// not checked.
TEST(BadInput, GarbageInputsDoNotCrash) {
  std::mt19937 rng(7);
  std::string random(20000, '\0');
  for (char& c : random) c = char(rng());
  std::string nul_dict = "a\0b /c\0d/\n\xA4\0 [\xA4\xA2\0] /e/\n";
  nul_dict.resize(28);
  std::string no_newline(5000, '\xA4');
  std::string long_line = Euc("長 [なが] /") + std::string(100000, 'w') + "/\n" + kDict;
  std::vector<std::string> dicts = {random, nul_dict, no_newline, long_line};
  for (const std::string& dict : dicts) {
    // The built index, a reversed (unsorted) one, and one of random entries.
    std::vector<uint32_t> every;
    for (uint32_t p = 1; p <= dict.size(); p += 7) every.push_back(p);
    std::vector<uint32_t> reversed(every.rbegin(), every.rend());
    for (int variant = 0; variant < 3; ++variant) {
      for (std::string k : {"m", "p0y", "p1n", "s3\n", "d", "h", "c", "k"}) {
        ScratchDir dir;
        if (variant == 0) {
          WriteIndexedDictionary(dict);
        } else {
          WriteDictionary(dict, variant == 1 ? reversed : every);
        }
        WriteFile("wnndict", random.substr(0, 3000));
        RunResult r = RunTool(k);
        if (variant == 0) {
          EXPECT_EQ(r.status, 0) << k << ": " << r.err;  // the builder's index always fits
        } else {
          EXPECT_TRUE(r.status == 0 || (r.status == 1 && r.err.find("does not fit") != std::string::npos))
              << k << " variant " << variant << ": " << r.status << " " << r.err;
        }
      }
    }
  }
}

TEST(BadInput, WnndictShapes) {
  std::string long_record = Euc("かんじ ");
  for (int i = 0; i < 20000; ++i) long_record += "/" + Euc("漢字") + "x";  // 120 KB
  long_record += "/\n";
  for (std::string wnn : {long_record, Euc("かんじ /漢字/\r\nねこ /猫/\r\n"), Euc("かんじ /漢字/\n\x1Aねこ /猫/\n")}) {
    for (std::string k : {"m", "k"}) {
      ScratchDir dir;
      WriteIndexedDictionary(kDict);
      WriteFile("wnndict", wnn);
      RunResult r = RunTool(k);
      EXPECT_EQ(r.status, 0) << k << r.err;
    }
  }
  // CRLF and 0x1A read as the plain file would.
  ScratchDir dir;
  WriteIndexedDictionary(kDict);
  WriteFile("wnndict", Euc("かんじ /漢字/\r\n\x1Aねこ /猫/\n"));
  EXPECT_EQ(RunTool("m").status, 0);
  EXPECT_EQ(ReadFile("mydict.add"), Euc("ねこ /猫/\r\nねこ /猫/\r\n")) << "nothing after 0x1A is read";
}

TEST(BadInput, HugeDictionaryIsRefused) {
  ScratchDir dir;
  int fd = open("nomik", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 0xFFFFFFFFll - 99), 0);  // sparse: no disk used
  close(fd);
  WriteFile("nomik.zri", "");
  ExpectToolFails("d", "Dictionary too large! \n");
}

const struct Output {
  std::string keys, file, err_name;
} kOutputs[] = {
    {"m", "mydict.add", "Cannot open mydict.add for output! \n"},
    {"p0n", "nomik.prn", "Cannot open nomik.prn! \n"},
    {"s9\n", "nomik1.srt", "Cannot open nomik1.srt! \n"},
    {"d", "nomik.dup", "Cannot open nomik.dup! \n"},
    {"h", "nomik.duh", "Cannot open nomik.duh! \n"},
    {"c", "nomik.kjc", "Cannot open NOMIK.KJC! \n"},
    {"k", "nomik.knj", "Cannot open NOMIK.KNJ! \n"},
};

TEST(BadOutput, CannotBeCreatedOverADirectory) {
  for (const auto& o : kOutputs) {
    ScratchDir dir;
    GoodFiles();
    ASSERT_EQ(mkdir(o.file.c_str(), 0700), 0);
    RunResult r = RunTool(o.keys);
    EXPECT_EQ(r.err, o.err_name) << o.file;
    EXPECT_EQ(r.status, 1) << o.file;
  }
}

// The tool run in a directory it may not write to; as root, the run is
// made as the user nobody, for whom the permissions hold. The build tree
// may lie where nobody cannot reach it, so the program is run from a copy
// in the scratch directory, and the inputs are made readable to all.
RunResult RunInReadOnlyDirectory(const std::string& keys) {
  namespace fs = std::filesystem;
  fs::copy_file(kRazerara, "razerara", fs::copy_options::overwrite_existing);
  chmod("razerara", 0755);
  for (const char* f : {"nomik", "nomik.zri", "wnndict"}) chmod(f, 0644);
  chmod(".", 0555);
  int in[2];
  if (pipe(in) != 0) return {-1, "", ""};
  if (write(in[1], keys.data(), keys.size()) != ssize_t(keys.size())) return {-1, "", ""};
  close(in[1]);
  int err[2];
  if (pipe(err) != 0) return {-1, "", ""};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(err[1], 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    execl("./razerara", "razerara", (char*)nullptr);
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  RunResult r{};
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
  close(err[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

TEST(BadOutput, CannotBeCreatedInAReadOnlyDirectory) {
  for (const auto& o : kOutputs) {
    ScratchDir dir;
    GoodFiles();
    RunResult r = RunInReadOnlyDirectory(o.keys);
    EXPECT_EQ(r.err, o.err_name) << o.file;
    EXPECT_EQ(r.status, 1) << o.file;
    EXPECT_FALSE(FileExists(o.file));
    ASSERT_EQ(chmod(".", 0700), 0);
  }
}

// The same while the walk is shared among workers: the failure of a write
// on the calling thread ends the run cleanly while a round is being scanned.
TEST(BadOutput, FullDiskDuringASharedWalk) {
  std::string dict;
  for (int i = 0; i < 50000; ++i) dict += Euc("あい [あい] /love/\n");
  for (const auto& [keys, file] : {std::pair{"p1n", "nomik.prn"}, {"s1000000\n", "nomik1.srt"}, {"h", "nomik.duh"}}) {
    ScratchDir dir;
    WriteIndexedDictionary(dict);
    ASSERT_EQ(symlink("/dev/full", file), 0);
    RunResult r = RunTool(keys);
    EXPECT_EQ(r.err, std::string("Cannot write ") + file + "! \n") << keys;
    EXPECT_EQ(r.status, 1) << keys;
  }
}

TEST(BadOutput, FullDiskIsNeverASilentSuccess) {
  for (const auto& o : kOutputs) {
    ScratchDir dir;
    GoodFiles();
    ASSERT_EQ(symlink("/dev/full", o.file.c_str()), 0);
    RunResult r = RunTool(o.keys);
    EXPECT_EQ(r.err, "Cannot write " + o.file + "! \n") << o.file;
    EXPECT_EQ(r.status, 1) << o.file;
  }
}

TEST(BadOutput, StandardOutputFull) {
  ScratchDir dir;
  RunResult r = RunProgram({"/bin/sh", "-c", std::string(kRazerara) + " >/dev/full"}, "x");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot write standard output! \n");
}

TEST(BadInput, EndOfInputAtEveryPrompt) {
  std::vector<Row> rows = {
      {"at the menu", GoodFiles, "", 0, "", {}, {"nomik.prn", "mydict.add"}},
      {"at the order question: a cancel", GoodFiles, "p", 0, "", {}, {"nomik.prn"}},
      {"at the tabs question", GoodFiles, "p1", 0, "", {"nomik.prn"}, {}},
      {"at the lines per file question", GoodFiles, "s", 1, "No number of lines given! \n", {}, {"nomik1.srt"}},
  };
  RunRows(rows);
  ScratchDir dir;
  GoodFiles();
  RunTool("p");
  EXPECT_EQ(ReadFile("nomik.prn"), "") << "no order given: nothing written";
  RunTool("p1");
  EXPECT_EQ(ReadFile("nomik.prn").substr(0, 16), Euc("かんじ feeling\r\n")) << "no tabs answer: no tabs";
}

}  // namespace

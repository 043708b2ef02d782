// Outputs are replaced whole or not at all: the old file survives a cancel,
// a write failure and a signal; links, modes, the sorted set, two runs at
// once, and console text that arrives while the work runs.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "helpers.h"

namespace {

const std::string kDict = Euc("漢字 [かんじ] /Chinese characters/kanji/\n猫 [ねこ] /cat/\n猫 [ねこ] /cat/\n");
const std::string kOld = "the old file\n";

// Names in the current folder that begin with a dot and are no . or ..:
// the temporaries.
std::vector<std::string> Temporaries(const std::string& dir = ".") {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::string n = e->d_name;
    if (n[0] == '.' && n != "." && n != "..") found.push_back(n);
  }
  if (d) closedir(d);
  return found;
}

// razerara started in the current folder with a pipe as standard input and
// standard output; `limit` is a file size limit in bytes, 0 for none.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
  explicit Child(rlim_t limit = 0) {
    int to[2], from[2];
    EXPECT_EQ(pipe(to), 0);
    EXPECT_EQ(pipe(from), 0);
    pid = fork();
    if (pid == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      close(to[1]);
      close(from[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (limit) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
      }
      execl(kRazerara, kRazerara, (char*)nullptr);
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    in = to[1];
    out = from[0];
  }
  void send(const std::string& keys) { EXPECT_EQ(write(in, keys.data(), keys.size()), ssize_t(keys.size())); }
  // What the child printed within the time, up to and including `until`.
  std::string read_until(const std::string& until, int ms = 10000) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
      struct pollfd p = {out, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }
  // The exit status, or 128 + the signal.
  int wait() {
    close(in);
    std::string rest = read_until("\x01never", 120000);  // slow builds (the thread checker) take long
    close(out);
    int ws = 0;
    waitpid(pid, &ws, 0);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
};

bool WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 1000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ReplaceOutputs, CancelKeepsTheOldListing) {
  ScratchDir dir;
  WriteIndexedDictionary(kDict);
  WriteFile("nomik.prn", kOld);
  EXPECT_EQ(RunTool("p2n").status, 0);
  EXPECT_EQ(ReadFile("nomik.prn"), kOld);
  EXPECT_TRUE(Temporaries().empty());
}

TEST(ReplaceOutputs, WriteFailureKeepsTheOldFile) {
  ScratchDir dir;
  WriteIndexedDictionary(kDict);
  WriteFile("wnndict", "");
  for (const auto& [keys, file] : std::vector<std::pair<std::string, std::string>>{
           {"p0n", "nomik.prn"}, {"m", "mydict.add"}, {"d", "nomik.dup"}, {"c", "nomik.kjc"}}) {
    WriteFile(file, kOld);
    Child run(4);  // a file may grow to 4 bytes: no output fits
    run.send(keys);
    EXPECT_EQ(run.wait(), 1) << keys;
    EXPECT_EQ(ReadFile(file), kOld) << keys;
    EXPECT_TRUE(Temporaries().empty()) << keys;
  }
}

TEST(ReplaceOutputs, SignalsMidRunLeaveTheOldFile) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchDir dir;
    WriteIndexedDictionary(kDict);
    WriteFile("nomik.prn", kOld);
    Child run;
    run.send("p");  // the listing's temporary is open while the order question waits
    ASSERT_TRUE(WaitFor([] { return !Temporaries().empty(); })) << sig;
    kill(run.pid, sig);
    EXPECT_EQ(run.wait(), 128 + sig);
    EXPECT_EQ(ReadFile("nomik.prn"), kOld) << sig;
    EXPECT_TRUE(Temporaries().empty()) << sig;
  }
}

TEST(ReplaceOutputs, SymlinkedOutputReplacesItsTarget) {
  ScratchDir dir;
  WriteIndexedDictionary(kDict);
  ASSERT_EQ(mkdir("real", 0700), 0);
  WriteFile("real/listing", kOld);
  ASSERT_EQ(symlink("real/listing", "nomik.prn"), 0);
  ASSERT_EQ(RunTool("p0n").status, 0);
  struct stat sb;
  ASSERT_EQ(lstat("nomik.prn", &sb), 0);
  EXPECT_TRUE(S_ISLNK(sb.st_mode)) << "the link is kept";
  EXPECT_NE(ReadFile("real/listing"), kOld);
  EXPECT_EQ(ReadFile("real/listing").substr(0, 5), "cat" + Euc("【"));
  EXPECT_TRUE(Temporaries("real").empty());
}

TEST(ReplaceOutputs, ModesKeptAndUmaskFollowed) {
  ScratchDir dir;
  WriteIndexedDictionary(kDict);
  WriteFile("nomik.dup", kOld);
  ASSERT_EQ(chmod("nomik.dup", 0604), 0);
  const mode_t old_mask = umask(027);
  EXPECT_EQ(RunTool("d").status, 0);
  EXPECT_EQ(RunTool("h").status, 0);
  umask(old_mask);
  struct stat sb;
  ASSERT_EQ(stat("nomik.dup", &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0604u) << "a replaced file keeps its mode";
  EXPECT_NE(ReadFile("nomik.dup"), kOld);
  ASSERT_EQ(stat("nomik.duh", &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0640u) << "a new file: 0666 less the umask";
}

TEST(ReplaceOutputs, SortedSetIsOneRunsAlone) {
  ScratchDir dir;
  std::string dict;
  for (int i = 0; i < 9; ++i) dict += "w" + std::to_string(i) + " /x/\n";
  WriteIndexedDictionary(dict);
  ASSERT_EQ(RunTool("s2\n").status, 0);
  ASSERT_TRUE(FileExists("nomik5.srt"));
  // A failing run (an index made for another dictionary) changes nothing.
  const std::string first = ReadFile("nomik1.srt");
  WriteFile("nomik", dict + "w9 /x/\n");
  EXPECT_EQ(RunTool("s5\n").status, 1);
  EXPECT_TRUE(FileExists("nomik5.srt"));
  EXPECT_EQ(ReadFile("nomik1.srt"), first);
  // A run of fewer files removes the earlier run's extra ones.
  WriteIndexedDictionary(dict);
  ASSERT_EQ(RunTool("s5\n").status, 0);
  EXPECT_TRUE(FileExists("nomik2.srt"));
  for (int n = 3; n <= 6; ++n) EXPECT_FALSE(FileExists("nomik" + std::to_string(n) + ".srt")) << n;
  EXPECT_EQ(ReadFile("nomik1.srt") + ReadFile("nomik2.srt"), dict);
  EXPECT_TRUE(Temporaries().empty());
}

TEST(ReplaceOutputs, TwoRunsAtOnceEachLeaveAWholeFile) {
  ScratchDir dir;
  const std::string yomi = Euc("よみ");
  std::string dict;
  for (int i = 0; i < 40000; ++i) dict += "word" + std::to_string(i) + " [" + yomi + "] /gloss " + std::to_string(i) + "/\n";
  WriteIndexedDictionary(dict);
  ASSERT_EQ(RunTool("p0n").status, 0);
  const std::string plain = ReadFile("nomik.prn");
  ASSERT_EQ(RunTool("p0y").status, 0);
  const std::string tabs = ReadFile("nomik.prn");
  ASSERT_NE(plain, tabs);
  for (int round = 0; round < 3; ++round) {
    Child a, b;
    a.send("p0n");
    b.send("p0y");
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    const std::string got = ReadFile("nomik.prn");
    EXPECT_TRUE(got == plain || got == tabs) << "a mix of two runs, " << got.size() << " bytes";
    EXPECT_TRUE(Temporaries().empty());
  }
}

// The console line comes through a pipe while the run still waits on its
// input (a FIFO in wnndict's place that nobody writes yet).
TEST(ReplaceOutputs, ConsoleLineArrivesBeforeTheRunEnds) {
  ScratchDir dir;
  WriteIndexedDictionary(kDict);
  ASSERT_EQ(mkfifo("wnndict", 0600), 0);
  Child run;
  run.send("m");
  const std::string got = run.read_until(" Creating: mydict.add \n");
  EXPECT_NE(got.find(" Creating: mydict.add \n"), std::string::npos) << got;
  int fd = open("wnndict", O_WRONLY);  // lets the run go on: an empty wnndict
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(ReadFile("mydict.add"), Euc("かんじ /漢字/\r\nねこ /猫/\r\nねこ /猫/\r\n"));
}

}  // namespace

namespace {

// A dictionary written while a run reads it (in place, its length kept)
// makes the run fail at its end, "changed while it was read", and its
// output is not kept: here while key s waits for its number of lines.
TEST(ReplaceOutputs, AnInputWrittenDuringTheRunKeepsNoOutput) {
  ScratchDir dir;
  const std::string sample = RAZERARA_SAMPLE_DIR;
  for (const char* f : {"nomik", "nomik.zri"}) WriteFile(f, ReadFile(sample + "/" + f));
  int to_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    close(to_child[1]);
    const int out = open("console", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execl(kRazerara, kRazerara, nullptr);
    _exit(127);
  }
  close(to_child[0]);
  ASSERT_EQ(write(to_child[1], "s", 1), 1);
  // The question of key s, asked after the load.
  for (int i = 0; i < 500 && ReadFile("console").find("Dictionary size") == std::string::npos; ++i) usleep(10000);
  ASSERT_NE(ReadFile("console").find("Dictionary size"), std::string::npos);
  usleep(20000);
  {
    const int fd = open("nomik", O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "X", 1, 200), 1);  // one byte, in place
    close(fd);
  }
  ASSERT_EQ(write(to_child[1], "5\n", 2), 2);
  close(to_child[1]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  EXPECT_EQ(WEXITSTATUS(ws), 1);
  EXPECT_NE(ReadFile("console").find("nomik changed while it was read!"), std::string::npos) << ReadFile("console");
  EXPECT_FALSE(FileExists("nomik1.srt"));
}

}  // namespace

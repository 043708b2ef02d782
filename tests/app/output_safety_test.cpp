// Outputs under races, signals, limits and hostile names, with real child
// processes: a set of outputs replaced as one, stale temporaries swept, no
// output onto an input, links followed only where the kernel would, memory
// bounded by the inputs, and a closed pipe as a quiet end.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "helpers.h"

namespace {

std::string Q(const std::string& s) { return "'" + s + "'"; }
uint64_t FileSize(const std::string& name) {
  struct stat sb;
  return stat(name.c_str(), &sb) == 0 ? uint64_t(sb.st_size) : 0;
}
RunResult Shell(const std::string& cmd) { return RunProgram({"/bin/sh", "-c", cmd}, ""); }

// Names in the folder that begin with a dot: the temporaries.
std::vector<std::string> Temporaries(const std::string& dir = ".") {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    const std::string n = e->d_name;
    if (n[0] == '.' && n != "." && n != "..") found.push_back(n);
  }
  if (d) closedir(d);
  return found;
}

// A dictionary of n headword lines, already in index order.
std::string Lines(int n) {
  std::string d;
  for (int k = 0; k < n; ++k) {
    char w[16];
    snprintf(w, sizeof w, "w%05d", k);
    d += std::string(w) + " /x/\n";
  }
  return d;
}

// The set of sorted files in the folder: nomik1.srt, nomik2.srt, ... to the
// first that is missing.
std::vector<std::string> SortedSet() {
  std::vector<std::string> set;
  for (int n = 1;; ++n) {
    const std::string name = "nomik" + std::to_string(n) + ".srt";
    if (!FileExists(name)) break;
    set.push_back(ReadFile(name));
  }
  return set;
}

// The set one run with these lines per file writes, alone.
std::vector<std::string> SetOf(long lines) {
  ScratchDir dir;
  WriteIndexedDictionary(Lines(60));
  EXPECT_EQ(RunProgram({kRazerara, "-q", "sort", "--lines", std::to_string(lines)}, "").status, 0);
  return SortedSet();
}

// Two and three sort runs with different --lines at once: each time the
// whole set of one of them stands, nothing mixed, no temporary left.
TEST(OutputSafety, SortRunsAtOnceLeaveOneWholeSet) {
  const std::vector<long> lines = {2, 3, 7};
  std::vector<std::vector<std::string>> sets;
  for (long l : lines) sets.push_back(SetOf(l));
  for (int runs : {2, 3}) {
    for (int trial = 0; trial < 50; ++trial) {
      ScratchDir dir;
      WriteIndexedDictionary(Lines(60));
      std::string cmd;
      for (int r = 0; r < runs; ++r) cmd += Q(kRazerara) + " -q sort --lines " + std::to_string(lines[size_t(r)]) + " & ";
      ASSERT_EQ(Shell(cmd + "wait").status, 0);
      const std::vector<std::string> got = SortedSet();
      bool whole = false;
      for (int r = 0; r < runs; ++r) whole = whole || got == sets[size_t(r)];
      ASSERT_TRUE(whole) << runs << " runs, trial " << trial << ": " << got.size() << " files";
      ASSERT_EQ(Temporaries(), std::vector<std::string>{}) << "trial " << trial;
    }
  }
}

// A run that comes to its commit while another commits in the same folder
// waits for it, and says so after a second.
TEST(OutputSafety, CommitWaitsForAnotherRunsCommit) {
  ScratchDir dir;
  WriteIndexedDictionary(Lines(30));
  const int folder = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);  // as a commit holds it
  std::thread release([folder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    flock(folder, LOCK_UN);
  });
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = RunProgram({kRazerara, "-q", "print"}, "");
  const auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  close(folder);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "razerara: waiting for another run to finish writing .\n");
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_TRUE(FileExists("nomik.prn"));
}

// A signal that comes while the commit renames the set waits for it: the
// old set or the new set stands, whole.
TEST(OutputSafety, SignalDuringTheCommitLeavesOneWholeSet) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir dir;
    WriteIndexedDictionary(Lines(3000));
    ASSERT_EQ(RunProgram({kRazerara, "-q", "sort", "--lines", "2"}, "").status, 0);
    const std::vector<std::string> old_set = SortedSet();
    struct stat before;
    ASSERT_EQ(stat("nomik1.srt", &before), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      execl(kRazerara, kRazerara, "-q", "sort", "--lines", "1", (char*)nullptr);
      _exit(127);
    }
    // The first file of the set changes as the commit begins.
    struct stat now;
    for (int i = 0; i < 200000; ++i) {
      if (stat("nomik1.srt", &now) == 0 && now.st_ino != before.st_ino) break;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    kill(pid, sig);
    int ws = 0;
    waitpid(pid, &ws, 0);
    const std::vector<std::string> got = SortedSet();
    // The new set: one line a file, the first file empty (line k goes to
    // file k / 1 + 1).
    EXPECT_TRUE(got == old_set || got.size() == 3001u) << got.size() << " files";
    if (got.size() == 3001u) {
      EXPECT_EQ(got.back(), "w02999 /x/\n");
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  }
}

// A file-size limit is an ordinary write failure for each of the tools.
TEST(OutputSafety, FileSizeLimitIsAWriteFailure) {
  ScratchDir dir;
  WriteIndexedDictionary(Lines(3000));
  WriteFile("nomik.prn", "the old file\n");
  const std::vector<std::string> commands = {
      Q(kRazerara) + " -q print",
      Q(kRazeraraIndex) + " nomik nomik.prn",
      Q(kRazeraraWnndict) + " sort nomik nomik.prn",
  };
  for (const std::string& c : commands) {
    const RunResult r = Shell("ulimit -f 10; exec " + c);
    EXPECT_EQ(r.status, 1) << c;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << c << ": " << r.err;
    EXPECT_EQ(ReadFile("nomik.prn"), "the old file\n") << c;
    EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << c;
  }
}

// A run killed with its temporary open leaves it; the next run removes it.
// A temporary whose writer lives is kept.
TEST(OutputSafety, StaleTemporariesAreSwept) {
  ScratchDir dir;
  WriteIndexedDictionary(Lines(30));
  // The menu opens the listing before it asks for the order: a run there
  // has its temporary.
  auto menu_at_the_order_question = [] {
    int to[2];
    EXPECT_EQ(pipe(to), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(to[0], 0);
      close(to[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(kRazerara, kRazerara, (char*)nullptr);
      _exit(127);
    }
    close(to[0]);
    const std::vector<std::string> before = Temporaries();
    EXPECT_EQ(write(to[1], "p", 1), 1);
    // Until a temporary that was not there before appears.
    auto made = [&] {
      for (const std::string& t : Temporaries()) {
        if (std::find(before.begin(), before.end(), t) == before.end()) return true;
      }
      return false;
    };
    for (int i = 0; i < 1000 && !made(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::make_pair(pid, to[1]);
  };
  auto [killed, killed_in] = menu_at_the_order_question();
  const std::vector<std::string> dead = Temporaries();
  ASSERT_EQ(dead.size(), 1u);
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  close(killed_in);
  ASSERT_EQ(Temporaries(), dead) << "a killed run cannot remove its temporary";
  // The next run removes it, as it makes its own.
  auto [live, live_in] = menu_at_the_order_question();
  const std::vector<std::string> living = Temporaries();
  ASSERT_EQ(living.size(), 1u);
  EXPECT_NE(living, dead);
  // A run that ends meanwhile keeps the live run's temporary.
  ASSERT_EQ(RunProgram({kRazerara, "-q", "print"}, "").status, 0);
  EXPECT_EQ(Temporaries(), living);
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  close(live_in);
  ASSERT_EQ(RunProgram({kRazerara, "-q", "print"}, "").status, 0);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// An output name as long as a name may be: its temporary still fits.
TEST(OutputSafety, LongOutputNames) {
  ScratchDir dir;
  WriteIndexedDictionary(Lines(30));
  for (size_t n : {247u, 248u, 255u}) {
    const std::string name(n, 'p');
    const RunResult r = RunProgram({kRazerara, "-q", "-o", name, "print"}, "");
    EXPECT_EQ(r.status, 0) << n << ": " << r.err;
    EXPECT_TRUE(FileExists(name)) << n;
    EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << n;
  }
}

// An output that is an input of the run, directly, through a link or from
// another folder: a usage error before anything is written.
TEST(OutputSafety, NoOutputOntoAnInput) {
  ScratchDir dir;
  WriteIndexedDictionary(Lines(30));
  WriteFile("wnndict", Euc("あい /愛/\n"));
  ASSERT_EQ(symlink("nomik", "link-to-nomik"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const std::string dict = ReadFile("nomik"), zri = ReadFile("nomik.zri"), wnn = ReadFile("wnndict");
  struct Case {
    std::vector<std::string> argv;
    std::string named;
  } cases[] = {
      {{kRazerara, "-q", "-o", "nomik", "duplicates"}, "nomik"},
      {{kRazerara, "-q", "-o", "nomik.zri", "print"}, "nomik.zri"},
      {{kRazerara, "-q", "-o", "wnndict", "missing-from-wnn"}, "wnndict"},
      {{kRazerara, "-q", "-o", "wnndict", "missing-kanji"}, "wnndict"},
      {{kRazerara, "-q", "-o", "nomik", "count-chars"}, "nomik"},
      {{kRazerara, "-q", "-o", "link-to-nomik", "print"}, "link-to-nomik"},
      {{kRazerara, "-q", "-C", "sub", "--dict", "../nomik", "-o", "../nomik", "print"}, "../nomik"},
      {{kRazeraraIndex, "nomik", "nomik"}, "nomik"},
      {{kRazeraraIndex, "nomik", "link-to-nomik"}, "link-to-nomik"},
      {{kRazeraraWnndict, "sort", "wnndict", "wnndict"}, "wnndict"},
      {{kRazeraraWnndict, "to-skk", "wnndict", "./wnndict"}, "./wnndict"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunProgram(c.argv, "");
    const std::string program = c.argv[0] == kRazerara ? "razerara" : c.argv[0] == kRazeraraIndex ? "razerara-index"
                                                                                                 : "razerara-wnndict";
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_EQ(r.err, program + ": " + c.named + ": is an input of this run; choose another output\n");
    EXPECT_EQ(ReadFile("nomik"), dict);
    EXPECT_EQ(ReadFile("nomik.zri"), zri);
    EXPECT_EQ(ReadFile("wnndict"), wnn);
  }
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// In a sticky folder that others may write to, a link planted by another
// user is not followed; a loop of links is an error, not a new file.
TEST(OutputSafety, LinksFollowedOnlyWhereTheKernelWould) {
  ScratchDir dir;
  ASSERT_EQ(symlink("nomik.prn", "loop.prn"), 0);
  WriteIndexedDictionary(Lines(30));
  ASSERT_EQ(symlink("loop.prn", "nomik.prn"), 0);
  RunResult r = RunProgram({kRazerara, "-q", "print"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: nomik.prn: cannot open: Too many levels of symbolic links\n");
  struct stat sb;
  ASSERT_EQ(lstat("nomik.prn", &sb), 0);
  EXPECT_TRUE(S_ISLNK(sb.st_mode)) << "the loop is left as it was";
  unlink("nomik.prn");

  if (geteuid() != 0) GTEST_SKIP() << "planting a link of another user needs root";
  ASSERT_EQ(mkdir("tmp", 01777), 0);
  ASSERT_EQ(chmod("tmp", 01777), 0);
  WriteFile("tmp/target", "root's own file\n");
  ASSERT_EQ(symlink("target", "tmp/nomik.prn"), 0);
  ASSERT_EQ(lchown("tmp/nomik.prn", 65534, 65534), 0);  // nobody's
  const std::string here = dir.path();
  r = RunProgram({kRazerara, "-q", "-C", "tmp", "--dict", here + "/nomik", "print"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: nomik.prn: not following a link owned by another user\n");
  EXPECT_EQ(ReadFile("tmp/target"), "root's own file\n");
  // The user's own link there is followed.
  ASSERT_EQ(lchown("tmp/nomik.prn", 0, 0), 0);
  r = RunProgram({kRazerara, "-q", "-C", "tmp", "--dict", here + "/nomik", "print"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile("tmp/target"), "root's own file\n");
  // A folder of the path that is such a link is not followed either.
  ASSERT_EQ(mkdir("mine", 0700), 0);
  WriteFile("mine/victim", "root's own file\n");
  ASSERT_EQ(symlink(("../mine"), "tmp/dirlink"), 0);
  ASSERT_EQ(lchown("tmp/dirlink", 65534, 65534), 0);
  r = RunProgram({kRazerara, "-q", "print", "-o", "tmp/dirlink/victim"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "razerara: tmp/dirlink: not following a link owned by another user\n");
  EXPECT_EQ(ReadFile("mine/victim"), "root's own file\n");
  ASSERT_EQ(lchown("tmp/dirlink", 0, 0), 0);
  r = RunProgram({kRazerara, "-q", "print", "-o", "tmp/dirlink/victim"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile("mine/victim"), "root's own file\n");
}

// Key k on a line of 64 KB with hundreds of characters wnndict lacks: each
// is reported with the whole line, and the reports stream to the file.
TEST(OutputSafety, MissingKanjiStreamsItsReports) {
  ScratchDir dir;
  WriteFile("wnndict", Euc("あい /愛/\n"));
  WriteFile("small", Euc("犬 /") + "\xF3\xB1" + "/\n");
  std::string line = Euc("猫 /");
  while (line.size() < 65536) line += line.size() % 128 == 4 ? "\xF3\xB1" : "ab";
  WriteFile("nomik", line + "/\n");
  const RunResult small = RunProgram({kRazerara, "-q", "--dict", "small", "-o", "small.knj", "missing-kanji"}, "");
  const RunResult large = RunProgram({kRazerara, "-q", "missing-kanji"}, "");
  ASSERT_EQ(small.status, 0) << small.err;
  ASSERT_EQ(large.status, 0) << large.err;
  const long base = small.peak_kb, peak = large.peak_kb;
  EXPECT_GT(FileSize("nomik.knj"), 25u << 20) << "hundreds of reports of the whole line";
  EXPECT_LT(peak, base + 16 * 1024) << "KB";
}

// A reader that goes away: the run ends quietly, as cat does.
TEST(OutputSafety, ClosedPipeIsAQuietEnd) {
  ScratchDir dir;
  WriteIndexedDictionary(Lines(20000));
  for (const std::string c : {"print", "sort", "duplicates"}) {
    const RunResult r = Shell(Q(kRazerara) + " -q -o - " + c + " 2>err | head -1 >/dev/null");
    EXPECT_EQ(r.status, 0) << c;
    EXPECT_EQ(ReadFile("err"), "") << c;
  }
  const RunResult r = Shell("yes p0n | head -c 3 | " + Q(kRazerara) + " 2>err | head -1 >/dev/null");
  EXPECT_EQ(ReadFile("err"), "") << "the menu too";
}

}  // namespace

namespace {

// Standard output that is an input of the run, appended to or opened for
// reading and writing, is refused as a named output is: status 2, the
// input as it was.
TEST(OutputSafety, StandardOutputThatIsAnInput) {
  const std::string sample = RAZERARA_SAMPLE_DIR;
  const std::string r = std::string("'") + kRazerara + "'", ri = std::string("'") + kRazeraraIndex + "'",
                    rw = std::string("'") + kRazeraraWnndict + "'";
  const std::pair<std::string, const char*> runs[] = {
      {r + " -q m -o - 1<>wnndict", "wnndict"},
      {r + " -q p -o - >> nomik", "nomik"},
      {r + " -q lookup cat >> nomik", "nomik"},
      {ri + " nomik - >> nomik", "nomik"},
      {rw + " sort wnndict - >> wnndict", "wnndict"},
  };
  for (const auto& [command, input] : runs) {
    ScratchDir dir;
    for (const char* f : {"nomik", "nomik.zri", "wnndict"}) WriteFile(f, ReadFile(sample + "/" + f));
    const std::string before = ReadFile(input);
    const int ws = system(("(" + command + ") 2>err").c_str());
    EXPECT_EQ(WEXITSTATUS(ws), 2) << command;
    EXPECT_NE(ReadFile("err").find("standard output: is an input of this run"), std::string::npos) << command;
    EXPECT_TRUE(ReadFile(input) == before) << command;
  }
}

}  // namespace

namespace {

// A FIFO named as a stale temporary (any user may make one in a shared
// folder) is passed over by the sweep, not opened until someone writes it.
TEST(OutputSafety, AFifoNamedAsATemporaryIsPassedOver) {
  ScratchDir dir;
  for (const char* f : {"nomik", "nomik.zri"}) WriteFile(f, ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/" + f));
  ASSERT_EQ(mkfifo(".nomik.prn.BBBBBB", 0600), 0);
  const std::string command = std::string("timeout 10 '") + kRazerara + "' -q p";
  const int ws = system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(ws), 0) << "124 is a run that hung";
  EXPECT_TRUE(FileExists("nomik.prn"));
  EXPECT_TRUE(FileExists(".nomik.prn.BBBBBB")) << "not ours to remove";
}

// An output that is a FIFO no one reads blocks its open; an interrupt
// still ends the run there, from the menu as from the command line: status
// 130, no temporary left.
TEST(OutputSafety, AnInterruptEndsARunBlockedOnAFifoOutput) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> runs = {
      {{kRazerara}, "p0n"},
      {{kRazerara, "-q", "print"}, ""},
  };
  for (const auto& [argv, keys] : runs) {
    SCOPED_TRACE(keys.empty() ? "command line" : "menu");
    ScratchDir dir;
    for (const char* f : {"nomik", "nomik.zri"}) WriteFile(f, ReadFile(std::string(RAZERARA_SAMPLE_DIR) + "/" + f));
    ASSERT_EQ(mkfifo("nomik.prn", 0600), 0);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      close(in[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      std::vector<char*> args;
      for (const char* a : argv) args.push_back(const_cast<char*>(a));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    ASSERT_EQ(write(in[1], keys.data(), keys.size()), ssize_t(keys.size()));
    // Wait until the run sits in the open of the FIFO (openat is 257).
    bool blocked = false;
    for (int i = 0; i < 500 && !blocked; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      blocked = ReadFile("/proc/" + std::to_string(pid) + "/syscall").starts_with("257 ");
    }
    EXPECT_TRUE(blocked);
    kill(pid, SIGINT);
    int ws = 0;
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = waitpid(pid, &ws, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &ws, 0);
    }
    close(in[1]);
    EXPECT_TRUE(ended) << "an interrupt did not end the run";
    EXPECT_TRUE((WIFSIGNALED(ws) && WTERMSIG(ws) == SIGINT) || (WIFEXITED(ws) && WEXITSTATUS(ws) == 130));
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  }
}

}  // namespace

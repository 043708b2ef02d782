// razerara on a real pseudo-terminal: one key without Enter, the terminal
// mode given back on every way out.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "helpers.h"

namespace {

class PtyRun {
 public:
  explicit PtyRun(std::vector<std::string> argv = {kRazerara}) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Reads what the program writes until `what` has appeared (or 5 s pass).
  bool ReadUntil(const std::string& what) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (output_.find(what) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[512];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) output_.append(buf, size_t(n));
      }
    }
    return true;
  }

  // Waits until the program has put the terminal into single-key mode.
  bool WaitForRawMode() {
    for (int i = 0; i < 200; ++i) {
      struct termios t;
      tcgetattr(slave_, &t);
      if (!(t.c_lflag & ICANON)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Waits for the menu prompt with the terminal in single-key mode.
  bool AtMenu(const std::string& prompt) { return ReadUntil(prompt) && WaitForRawMode(); }

  void Send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // The exit status, or 128 + the signal.
  int Wait() {
    int ws = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, &ws, WNOHANG) == pid_) {
        waited_ = true;
        ReadUntil("");  // collect what is left
        struct pollfd p = {master_, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
          char buf[512];
          ssize_t n = read(master_, buf, sizeof buf);
          if (n <= 0) break;
          output_.append(buf, size_t(n));
        }
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  void ExpectModeRestored() {
    struct termios after;
    tcgetattr(slave_, &after);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
  }

  int PendingInput() {
    int n = -1;
    ioctl(slave_, FIONREAD, &n);
    return n;
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  struct termios before_;
  std::string output_;
};

const std::string kPrompt = "   Function: ";

TEST(Terminal, KeyIsTakenWithoutEnterAndEchoedOnce) {
  ScratchDir dir;
  PtyRun run;
  ASSERT_TRUE(run.AtMenu(kPrompt));
  run.Send("x");
  EXPECT_EQ(run.Wait(), 0);
  const std::string& out = run.output();
  EXPECT_EQ(out.substr(out.find(kPrompt) + kPrompt.size()), "x\r\n");
  run.ExpectModeRestored();
}

TEST(Terminal, ArrowKeyLeavesNoBytesBehind) {
  ScratchDir dir;
  PtyRun run;
  ASSERT_TRUE(run.AtMenu(kPrompt));
  run.Send("\x1b[A");
  EXPECT_EQ(run.Wait(), 0);
  const std::string& out = run.output();
  EXPECT_EQ(out.substr(out.find(kPrompt) + kPrompt.size()), "\r\n");
  EXPECT_EQ(run.PendingInput(), 0);
  run.ExpectModeRestored();
}

TEST(Terminal, CtrlCAtTheMenuRestoresTheMode) {
  ScratchDir dir;
  PtyRun run;
  ASSERT_TRUE(run.AtMenu(kPrompt));
  run.Send("\x03");
  EXPECT_EQ(run.Wait(), 128 + SIGINT);
  run.ExpectModeRestored();
}

TEST(Terminal, HangUpAtTheMenuRestoresTheMode) {
  ScratchDir dir;
  PtyRun run;
  ASSERT_TRUE(run.AtMenu(kPrompt));
  kill(run.pid(), SIGHUP);
  EXPECT_EQ(run.Wait(), 128 + SIGHUP);
  run.ExpectModeRestored();
}

// The lines-per-file question reads a line in the terminal's own mode:
// Ctrl-C there ends the run before any file is made.
TEST(Terminal, CtrlCAtTheLinesPerFileQuestion) {
  ScratchDir dir;
  WriteDictionary("a /b/\n", {1});
  PtyRun run;
  ASSERT_TRUE(run.AtMenu(kPrompt));
  run.Send("s");
  ASSERT_TRUE(run.ReadUntil("lines per file: "));
  run.Send("12\x03");
  EXPECT_EQ(run.Wait(), 128 + SIGINT);
  EXPECT_FALSE(FileExists("nomik1.srt"));
}

// The order and tabs questions take one key in single-key mode, as the
// menu does: Ctrl-C there restores the terminal, and the old listing stays.
TEST(Terminal, CtrlCAtTheOrderAndTabsQuestionsRestoresTheMode) {
  for (const char* answered : {"", "0"}) {
    SCOPED_TRACE(answered[0] ? "at the tabs question" : "at the order question");
    ScratchDir dir;
    WriteDictionary("a /b/\n", {1});
    WriteFile("nomik.prn", "earlier run\n");
    PtyRun run;
    ASSERT_TRUE(run.AtMenu(kPrompt));
    run.Send("p");
    ASSERT_TRUE(run.ReadUntil(" Mode: "));
    if (answered[0]) {
      ASSERT_TRUE(run.WaitForRawMode());
      run.Send(answered);
      ASSERT_TRUE(run.ReadUntil("(y/n) "));
    }
    ASSERT_TRUE(run.WaitForRawMode()) << "the question reads a single key";
    run.Send("\x03");
    EXPECT_EQ(run.Wait(), 128 + SIGINT);
    run.ExpectModeRestored();
    EXPECT_EQ(ReadFile("nomik.prn"), "earlier run\n");
  }
}

// On a terminal whose locale writes UTF-8, the command line's notes and
// traces are shown in UTF-8; the file it writes keeps its EUC-JP.
TEST(Terminal, NotesInUtf8OnAUtf8Terminal) {
  ScratchDir dir;
  WriteFile("nomik", Euc("雨 [あめ] /rain/\n"));
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  WriteFile("wnndict", "");
  PtyRun run({"/usr/bin/env", "LC_ALL=C.UTF-8", kRazerara, "--trace", "m"});
  EXPECT_TRUE(run.ReadUntil("nomikkana = あめ")) << run.output();
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(ReadFile("mydict.add"), Euc("あめ /雨/\r\n"));
}

}  // namespace

namespace {

// On a terminal lookup marks the word as grep --color does: the whole word,
// or the prefix asked for; to a file or pipe the line is as it stands.
TEST(Terminal, LookupMarksTheWordOnATerminal) {
  ScratchDir dir;
  WriteFile("nomik", "tea /green leaves/\nteapot /a pot/\n");
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  const std::string on = "\x1b[01;31m\x1b[K", off = "\x1b[m\x1b[K";
  {
    PtyRun run({kRazerara, "-q", "lookup", "leaves"});
    EXPECT_TRUE(run.ReadUntil("green " + on + "leaves" + off + "/")) << run.output();
    EXPECT_EQ(run.Wait(), 0);
  }
  {
    PtyRun run({kRazerara, "-q", "lookup", "--prefix", "tea"});
    EXPECT_TRUE(run.ReadUntil(on + "tea" + off + "pot /a pot/")) << run.output();
    EXPECT_EQ(run.Wait(), 0);
  }
  EXPECT_EQ(RunProgram({kRazerara, "-q", "lookup", "leaves"}, "").out, "tea /green leaves/\n");
}

// A line's control bytes reach a terminal shown, not obeyed; a file or
// pipe gets them as they stand.
TEST(Terminal, LookupShowsControlBytesOnATerminal) {
  ScratchDir dir;
  const std::string line = "evil /title\x1b]0;PWNED\x07 clear\x1b[2J\x7f/";
  WriteFile("nomik", line + "\n");
  ASSERT_EQ(RunProgram({kRazeraraIndex}, "").status, 0);
  PtyRun run({kRazerara, "-q", "lookup", "evil"});
  EXPECT_TRUE(run.ReadUntil("/title^[]0;PWNED^G clear^[[2J^?/")) << run.output();
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(RunProgram({kRazerara, "-q", "lookup", "evil"}, "").out, line + "\n");
}

}  // namespace

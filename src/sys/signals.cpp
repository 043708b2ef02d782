// Signal handlers that undo what a run left half done, then re-raise.
#include "src/sys/signals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr int kMaxCleanups = 4;
void (*volatile g_cleanups[kMaxCleanups])() = {};
// Raised only after its slot is filled, so a handler that comes in between never calls an entry
// not yet set.
volatile sig_atomic_t g_count = 0;

void on_signal(int sig) {
  for (int i = 0; i < g_count; ++i) {
    if (g_cleanups[i]) g_cleanups[i]();
  }
  // The signal is blocked while its own handler runs, so the raise stays pending and kills the
  // process, by the default action, once this returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

// The watched mappings and what to say when one of them fails.
struct Watched {
  const char* begin;
  const char* end;
  // A copy in static storage, so the handler needs no heap and no string of the caller's. It has
  // no closing zero: length says how much to write, at most 256 bytes.
  char message[256];
  size_t length;
};
constexpr int kMaxWatched = 4;
Watched g_watched[kMaxWatched];
volatile sig_atomic_t g_watched_count = 0;

std::atomic<bool> g_bus_error_said{false};

void on_bus_error(int, siginfo_t* info, void*) {
  // Workers of the crew may fault on the same file at once: the first says
  // it and ends the run; the others wait for that end.
  if (g_bus_error_said.exchange(true)) {
    for (;;) pause();
  }
  const char* at = static_cast<const char*>(info->si_addr);
  for (int i = 0; i < g_watched_count; ++i) {
    const Watched& w = g_watched[i];
    // The last entry also serves an address that lies in no range: with one mapping watched, a
    // fault anywhere prints its message.
    if ((at >= w.begin && at < w.end) || i == g_watched_count - 1) {
      if (write(STDERR_FILENO, w.message, w.length) < 0) {
      }
      break;
    }
  }
  for (int i = 0; i < g_count; ++i) {
    if (g_cleanups[i]) g_cleanups[i]();
  }
  // Unlike exit(), this runs no atexit work and flushes no stdio buffers, neither of which may be
  // done in a signal handler.
  _exit(1);
}

}  // namespace

void watch_mapping(const void* begin, const void* end, const std::string& message) {
  if (g_watched_count >= kMaxWatched) return;
  Watched& w = g_watched[g_watched_count];
  w.begin = static_cast<const char*>(begin);
  w.end = static_cast<const char*>(end);
  w.length = std::min(message.size(), sizeof w.message);
  memcpy(w.message, message.data(), w.length);
  // The entry is complete before it is counted, since on_bus_error() reads every entry below the
  // count.
  g_watched_count = g_watched_count + 1;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_bus_error;
  // Gives the handler the siginfo_t, whose si_addr is the faulting address looked up in the
  // ranges.
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGBUS, &sa, nullptr);
}

void unwatch_mapping(const void* begin) {
  for (int i = 0; i < g_watched_count; ++i) {
    if (g_watched[i].begin == begin) g_watched[i].end = g_watched[i].begin;  // an empty range matches nothing
  }
}

void on_fatal_signal(void (*cleanup)()) {
  for (int i = 0; i < g_count; ++i) {
    // Registering the same clean-up again changes nothing, so it runs once and takes one slot.
    if (g_cleanups[i] == cleanup) return;
  }
  if (g_count < kMaxCleanups) {
    g_cleanups[g_count] = cleanup;
    g_count = g_count + 1;
  }
}

void closed_pipe() {
  for (int i = 0; i < g_count; ++i) {
    if (g_cleanups[i]) g_cleanups[i]();
  }
  // An ignored or blocked SIGPIPE would not end the process at the raise below, so the default
  // action is restored and the signal unblocked in this thread first.
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // not reached
}

InterruptsHeld::InterruptsHeld() {
  sigset_t fatal;
  sigemptyset(&fatal);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, sig);
  // The mask belongs to the calling thread; the one it had is kept in before_, so that nested
  // holders each put back what they found and the signals stay held until the outermost goes.
  pthread_sigmask(SIG_BLOCK, &fatal, &before_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void install_signal_handlers() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

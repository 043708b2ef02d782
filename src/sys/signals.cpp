// Signal handlers that undo what a run left half done, then re-raise.
#include "src/sys/signals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kMaxCleanups = 4;
void (*volatile g_cleanups[kMaxCleanups])() = {};
volatile sig_atomic_t g_count = 0;

void on_signal(int sig) {
  for (int i = 0; i < g_count; ++i) {
    if (g_cleanups[i]) g_cleanups[i]();
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void on_fatal_signal(void (*cleanup)()) {
  for (int i = 0; i < g_count; ++i) {
    if (g_cleanups[i] == cleanup) return;
  }
  if (g_count < kMaxCleanups) {
    g_cleanups[g_count] = cleanup;
    g_count = g_count + 1;
  }
}

void install_signal_handlers() {
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

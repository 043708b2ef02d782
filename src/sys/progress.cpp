// The progress line: shown late, updated at most ten times a second.
#include "src/sys/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
bool g_enabled = false;
bool g_shown = false;
Clock::time_point g_start, g_last;
// No percentage equals -1, so the first report that passes the time checks is shown even at 0%.
int g_percent = -1;

void put(const char* s, size_t n) {
  // A failed write is passed over: the run goes on without the line.
  if (write(STDERR_FILENO, s, n) < 0) {
  }
}

}  // namespace

void enable_progress() {
  g_enabled = true;
  g_start = Clock::now();
}

void report_progress(uint64_t done, uint64_t total) {
  if (!g_enabled || total == 0) return;
  if (done >= total) return progress_done();
  const Clock::time_point now = Clock::now();
  if (now - g_start < std::chrono::seconds(1)) return;
  if (g_shown && now - g_last < std::chrono::milliseconds(100)) return;
  // The product must fit in 64 bits; the division rounds down, so 299 of 300 gives 29900 / 300 =
  // 99.
  const int percent = int(done * 100 / total);
  if (percent == g_percent) return;
  g_percent = percent;
  g_last = now;
  g_shown = true;
  char line[32];
  const int n = snprintf(line, sizeof line, "\rrazerara: %d%%", percent);
  put(line, size_t(n));
}

void progress_done() {
  if (!g_shown) return;
  // Four bytes: back to the first column, then the escape sequence that erases to the end of the
  // line.
  put("\r\033[K", 4);
  g_shown = false;
  g_percent = -1;
}

// What happens when the user interrupts a run: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT run the registered clean-ups, then the process dies of the signal.
#pragma once
#include <csignal>
#include <string>

// Installs the handlers; the clean-ups registered before or after run in
// the order registered. Each must be safe inside a signal handler. SIGXFSZ
// is ignored, so that a file-size limit is an ordinary write failure
// ("File too large"), and SIGPIPE too, so that a closed pipe is seen where
// it is written (closed_pipe()).
void install_signal_handlers();

// A write to a pipe whose reader has gone: the run ends quietly, as cat and
// grep end, its outputs given up by the clean-ups, and the process dies of
// SIGPIPE.
[[noreturn]] void closed_pipe();

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT while it lives (a commit that
// must not be cut in two); one that came meanwhile is handled after.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_;
};
void on_fatal_signal(void (*cleanup)());

// A file mapped at [begin, end) that may shrink under the run: a read past
// its new end raises SIGBUS, and the run ends with the message on the
// error stream and status 1, after the clean-ups.
void watch_mapping(const void* begin, const void* end, const std::string& message);
// The mapping at begin goes: a later one at its place is not taken for it.
void unwatch_mapping(const void* begin);

// What happens when the user interrupts a run: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT run the registered clean-ups, then the process dies of the signal.
#pragma once
#include <string>

// Installs the handlers; the clean-ups registered before or after run in
// the order registered. Each must be safe inside a signal handler.
void install_signal_handlers();
void on_fatal_signal(void (*cleanup)());

// A file mapped at [begin, end) that may shrink under the run: a read past
// its new end raises SIGBUS, and the run ends with the message on the
// error stream and status 1, after the clean-ups.
void watch_mapping(const void* begin, const void* end, const std::string& message);
// The mapping at begin goes: a later one at its place is not taken for it.
void unwatch_mapping(const void* begin);

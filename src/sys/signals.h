// What happens when the user interrupts a run: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT run the registered clean-ups, then the process dies of the signal.
#pragma once

// Installs the handlers; the clean-ups registered before or after run in
// the order registered. Each must be safe inside a signal handler.
void install_signal_handlers();
void on_fatal_signal(void (*cleanup)());

// The progress line of long command-line runs: on a terminal only, after
// about a second, "razerara: 42%" on the error stream, erased at the end.
#pragma once
#include <cstdint>

// Switched on once by the command line (stderr a terminal, not quiet).
void enable_progress();
// Work done of total; cheap enough to call often. A call with done ==
// total, or progress_done(), erases the line.
void report_progress(uint64_t done, uint64_t total);
void progress_done();

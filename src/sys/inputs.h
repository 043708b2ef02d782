// The inputs of a run, noted as they are opened, so that no output of the
// run may be one of them.
#pragma once
#include <string>
#include <sys/stat.h>

// Opens a file for reading (O_CLOEXEC); a regular file is noted as an input
// of the run. -1 (errno set) when it cannot be opened.
int open_input(const std::string& name);

// True when the file is an input of the run (the same device and inode).
bool is_input(const struct stat& sb);

// Ends the run ("NAME changed while it was read!") when an input is no
// longer as it was when opened: another file by its name, another length,
// or written since (a rewrite in place of the same length too). The
// outputs are committed only after this.
void check_inputs_unchanged();

// The run is over: its inputs are forgotten (a process may run again).
void forget_inputs();

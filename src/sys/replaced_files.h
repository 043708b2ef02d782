// Output files replaced whole or not at all: each is written to a temporary
// beside its target and renamed over it only when the run has succeeded.
#pragma once
#include <string>

struct Replacement;

// Opens the temporary for the target `name` (a symlink followed to its
// target): ".BASE.XXXXXX" in the target's folder, with the mode of the file
// it replaces (a new file: 0666 less the umask). Returns its descriptor, or
// -1 when it cannot be made. A name that is something other than a regular
// file (a device, a pipe) gets no temporary: it is opened for writing as it
// is, and `replacement` is set to null.
int open_replacement(const std::string& name, Replacement*& replacement);

// The temporary is complete; it replaces its target at commit.
void replacement_done(Replacement* r);
// The temporary is given up: it is removed now.
void drop_replacement(Replacement* r);
// A file to remove at commit (a sorted file of an earlier, longer run).
void remove_at_commit(const std::string& name);

// Renames every completed temporary over its target, in the order opened,
// and removes what remove_at_commit() named. A rename that fails ends the
// run with "Cannot write NAME! " and removes the temporaries not renamed.
void commit_replacements();
// Removes every temporary, complete or not: the old files stay as they were.
void discard_replacements();
// The same, safe inside a signal handler.
void discard_replacements_on_signal();

// Output files replaced whole or not at all: each is written to a temporary
// beside its target and renamed over it only when the run has succeeded;
// the set of a run's outputs is replaced as one.
#pragma once
#include <functional>
#include <string>

struct Replacement;

// Opens the temporary for the target `name`: ".BASE.XXXXXX" in the target's
// folder (BASE shortened, with a hash of it, where the name would be too
// long), with the mode of the file it replaces (a new file: 0666 less the
// umask), locked by this run while it lives. Temporaries of the same target
// whose writer has gone (their lock can be taken) are removed first.
// Returns its descriptor, or -1 (errno set) when it cannot be made. A name
// that is something other than a regular file (a device, a pipe, also
// behind a link) gets no temporary: it is opened for writing as it is, and
// `replacement` is set to null.
//
// Links are followed as the kernel follows them with fs.protected_symlinks:
// in a sticky folder that others may write to, only a link owned by the
// user or by the folder's owner ("NAME: not following a link owned by
// another user", status 1); a loop of links is an error (ELOOP). An output
// that is an input of the run (inputs.h) is a usage error, status 2: "NAME:
// is an input of this run; choose another output", unless it replaces one
// on purpose (`replaces_input`: a regular file).
int open_replacement(const std::string& name, Replacement*& replacement, bool replaces_input = false);

// The temporary is complete; it replaces its target at commit.
void replacement_done(Replacement* r);
// The temporary is given up: it is removed now.
void drop_replacement(Replacement* r);
// Work for the commit, after the renames, while the commit holds its lock
// (sort removes the files of an earlier, longer run numbered beyond its own).
void at_commit(std::function<void()> work);

// Renames every completed temporary over its target, in the order opened,
// and does what at_commit() asked, as one: the run holds a lock on the
// targets' folder meanwhile (a second run that writes there waits for it,
// saying so after a second), and the interrupting signals wait until it is
// done. A rename that fails ends the run with "Cannot write NAME! " and
// removes the temporaries not renamed.
void commit_replacements();
// Removes every temporary, complete or not: the old files stay as they were.
// The run is over then (commit_replacements ends with it too): its inputs
// are forgotten.
void discard_replacements();
// The same, safe inside a signal handler.
void discard_replacements_on_signal();

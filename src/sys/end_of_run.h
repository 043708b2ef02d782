// The end of every run of the three tools: the outputs replace the old
// files only when the work succeeded, else they are given up; a failure is
// turned into the one line that the command line prints.
#pragma once
#include <functional>
#include <string>

#include "src/sys/errors.h"

// Runs the work, then `finish` (the console's own flush and check, which
// may fail too); commits the outputs when both succeeded and discards them
// otherwise. Returns the failure, status 0 when there was none.
Failure run_and_commit(const std::function<void()>& work, const std::function<void()>& finish = {});

// The failure as one line "PROGRAM: TEXT\n" (the menu's message with its
// blanks and newlines trimmed, where it names no file), a file's as
// "PROGRAM: FILE: ACTION: REASON" in each of the three programs.
std::string failure_line(const Failure& f, const char* program);

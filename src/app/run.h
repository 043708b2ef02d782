// The end of every run, from the menu or the command line: the outputs
// replace the old files only when the work and the console both succeeded,
// and a failure is printed here, the one place that prints one.
#pragma once
#include <functional>

class Console;

// Runs the work and returns the exit status. The menu (program null)
// prints a failure's message as it stands; the command line as
// "PROGRAM: FILE: REASON", a usage error with where to read more.
int run_to_end(Console& con, const std::function<void()>& work, const char* program = nullptr);

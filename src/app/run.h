// The end of every run, from the menu or the command line: the outputs
// replace the old files only when the work and the console both succeeded,
// and a failure is printed here, the one place that prints one.
#pragma once
#include <functional>

class Console;

enum class Voice { Menu, CommandLine };

// Runs the work and returns the exit status. The menu prints a failure's
// message as it stands; the command line as "razerara: FILE: REASON".
int run_to_end(Console& con, const std::function<void()>& work, Voice voice);

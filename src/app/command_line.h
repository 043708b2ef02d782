// razerara with arguments: every function by name, any files, UTF-8 out.
#pragma once

class Console;

// Parses the arguments and runs the command; returns the exit status (2 for
// a usage error).
int run_command_line(int argc, char** argv, Console& con);

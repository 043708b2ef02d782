// The menu: banner, one key, at most one function.
#pragma once

class Console;

// Runs the whole dialogue on the console and returns the exit status.
int run_menu(Console& con);

// The command table of razerara, like git's table of builtins: one row a
// function, read by the menu (its key and line of the banner), the command
// line (its name, alias and options) and --help. Adding a command is one
// row here and one file in src/functions/.
#pragma once
#include <vector>

#include "src/app/program.h"

// In the menu's order.
const std::vector<Command>& commands();

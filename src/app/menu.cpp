// The menu dialogue: the banner lists the command table's rows; one key
// chooses the function, which then asks its own questions.
#include "src/app/menu.h"

#include <string>

#include "src/app/commands.h"
#include "src/app/run.h"
#include "src/sys/console.h"

namespace {

std::string banner() {
  std::string b =
      "\n  RAZERARA:  Japanese Dictionary Utility Program.\n"
      "   by the RAZERARA developers, 2026\n"
      "Please indicate which utility function you require: \n\n";
  for (const Command& c : commands()) {
    if (c.menu_line) b += c.menu_line;
  }
  return b + "   Function: ";
}

void dialogue(Console& con) {
  con.out(banner());
  int key = con.getkey();
  con.out("\n");
  if (key >= 'A' && key <= 'Z') key |= 0x20;
  for (const Command& c : commands()) {
    if (c.key != 0 && key == c.key && c.from_menu) return c.from_menu(con);
  }
  // any other key ends the run
}

}  // namespace

int run_menu(Console& con) {
  return run_to_end(con, [&] { dialogue(con); });
}

// The trace of the Wnn merge (key m): lines printed while it is switched on.
#pragma once
#include <string_view>

#include "src/sys/console.h"

// Text up to its first zero byte, as a C string would print.
inline std::string_view as_c_string(std::string_view s) { return s.substr(0, s.find('\0')); }

struct Trace {
  Console& con;
  bool on = false;

  // The head, the text up to a zero byte, a newline.
  void line(std::string_view head, std::string_view text) {
    if (!on) return;
    con.out(head);
    con.out(as_c_string(text));
    con.out("\n");
  }
  void text(std::string_view s) {
    if (on) con.out(s);
  }
};

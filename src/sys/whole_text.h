// A whole text file held for the run, mapped where it can be.
#pragma once
#include <string>
#include <string_view>

#include "src/sys/in_file.h"
#include "src/sys/memory.h"

// A whole text file as a text stream reads it, held for the run: the file
// mapped when there is nothing to translate (no carriage return, no byte
// 0x1A), else read. A mapped file that shrinks ends the run with "NAME
// changed while it was read!".
class WholeText {
 public:
  // False when it cannot be opened (errno tells why); a read error ends
  // the run.
  bool open(const std::string& name);
  const std::string& name() const { return in_.name(); }
  std::string_view text() const { return text_; }

 private:
  InFile in_;
  MappedFile map_;
  std::string_view text_;
};

// A whole text file, mapped when there is nothing to translate, else read.
#include "src/sys/whole_text.h"

bool WholeText::open(const std::string& name) {
  if (!in_.open(name, Mode::Text)) return false;
  const size_t n = size_t(in_.size());
  if (n > 0) {
    // A regular file of text without the bytes a text stream translates is
    // used where it lies.
    if (map_.map(in_.fd(), n, name)) {
      const std::string_view all(map_.data(), n);
      if (!needs_translation(all)) {
        text_ = all;
        return true;
      }
      map_.unmap();
    }
    // Read in one piece, into a buffer of the file's size.
    if (!in_.open(name, Mode::Text, n + 1)) return false;
  }
  text_ = in_.rest();
  return true;
}

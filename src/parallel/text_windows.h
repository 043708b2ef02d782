// A text file a window of lines at a time, for scans shared among the
// cores: mapped and let go behind, so that no byte is copied and little
// memory is held; read as a text stream where it cannot be mapped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/files.h"

class TextWindows {
 public:
  // Opens for windows of about `window` bytes; false when it cannot be
  // opened (errno tells why).
  bool open(const std::string& name, size_t window);
  // Up to n bytes from the start, as a text stream reads them.
  std::string_view peek(size_t n);
  // The next run of whole lines (the last line of the file may lack its
  // newline); false at the end. The view lasts until the next call. Lines
  // of a mapped file are as the file holds them: each part of them that a
  // worker scans is first made text with as_text().
  bool next(std::string_view& lines);
  // A part of the lines as a text stream reads it: the part itself, or
  // its translation in `copy`. Ended is set when the text stream ends in
  // the part (a byte 0x1A): what follows it is no text; stop() then.
  std::string_view as_text(std::string_view part, std::string& copy, bool& ended) const;
  void stop() { ended_ = true; }
  uint64_t bytes_taken() const { return map_.mapped() ? pos_ : in_.bytes_taken(); }
  uint64_t size() const { return size_; }
  void close();

 private:
  InFile in_;      // the file, read when it is not mapped
  MappedFile map_;
  size_t size_ = 0, window_ = 0;
  size_t pos_ = 0;       // where the next window begins
  size_t released_ = 0;  // the pages before this are let go
  bool ended_ = false;   // a byte 0x1A was met
  std::string copy_;     // a peek that was translated
};

// A text file a window of lines at a time, for scans shared among the
// cores: mapped and let go behind, so that no byte is copied and little
// memory is held; read as a text stream where it cannot be mapped.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/encoding.h"
#include "src/sys/euc_utf8.h"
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
  // A file read as UTF-8 (take_encoding) is made EUC-JP here too; its first
  // character with no EUC-JP form, or bytes that are not UTF-8, end the
  // run at the next call of next() (or close()), named by line and column.
  std::string_view as_text(std::string_view part, std::string& copy, bool& ended) const;
  void stop() { ended_ = true; }
  // Decides how the file is read (read_as_utf8, on its first bytes), before
  // its first window: true when as UTF-8.
  bool take_encoding(const std::string& name, InputEncoding how);
  bool reads_utf8() const { return utf8_; }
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
  void fail_at_fault();  // when a part held one
  bool take_window(std::string_view& lines);
  bool utf8_ = false;
  std::string name_;
  std::string_view current_;          // the lines next() gave last
  uint64_t lines_before_window_ = 0;  // of a file read, not mapped
  mutable std::mutex fault_lock_;
  mutable size_t fault_at_ = ~size_t(0);  // the first fault's offset in current_
  mutable euc_utf8::Fault fault_{};
};

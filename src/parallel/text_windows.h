// A text file a window of lines at a time, for scans shared among the
// cores: the file as Input holds it, mapped and let go behind, so that no
// byte is copied and little memory is held.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "src/parallel/input.h"
#include "src/sys/encoding.h"
#include "src/sys/euc_utf8.h"

class TextWindows {
 public:
  // Opens for windows of about `window` bytes; false when it cannot be
  // opened (errno tells why).
  bool open(const std::string& name, size_t window);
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
  // Decides how the file is read (Input::reads_utf8), before its first
  // window: true when as UTF-8.
  bool take_encoding(InputEncoding how);
  bool reads_utf8() const { return in_.reads_utf8(); }
  uint64_t bytes_taken() const { return pos_; }
  uint64_t size() const { return whole_.size(); }
  void close();

 private:
  Input in_;
  std::string_view whole_;  // the file, mapped, or read and already translated
  bool translated_ = false;
  size_t window_ = 0;
  size_t pos_ = 0;       // where the next window begins
  size_t released_ = 0;  // the pages before this are let go
  bool ended_ = false;   // a byte 0x1A was met
  void fail_at_fault();  // when a part held one
  bool take_window(std::string_view& lines);
  std::string_view current_;  // the lines next() gave last
  mutable std::mutex fault_lock_;
  mutable size_t fault_at_ = ~size_t(0);  // the first fault's offset in current_
  mutable euc_utf8::Fault fault_{};
};

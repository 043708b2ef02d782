// Input files as the tools read them: buffered, in runs of whole lines, with
// text-mode translation; every error checked.
#pragma once
#include <sys/uio.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/text_mode.h"

// Appends what an open descriptor holds from where it stands to its end (a
// pipe or device read to the end), retrying interrupted reads; stops once
// more than `limit` bytes are held. False (errno set) on a read error.
bool read_to_end(int fd, std::string& out, uint64_t limit);

class InFile {
 public:
  InFile() = default;
  ~InFile();
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  // Opens for reading; false when it cannot be opened. A larger buffer
  // gives getlines() larger runs of lines; no buffer is larger than the
  // file, nor than 4 MB for a pipe.
  bool open(const std::string& name, Mode mode, size_t buffer = 0);
  bool is_open() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }  // for mapping the file instead of reading it

  // The next run of whole lines (each with its newline; the last line of
  // the file may lack it), as much as the buffer holds; false at the end.
  bool getlines(std::string_view& lines);
  // All that is left of the file, taken at once (open it with a buffer
  // of the file's size). The view lasts until the next read.
  std::string_view rest();
  // Up to n bytes from where reading stands, without taking them: fewer
  // only at the end of the file. The view lasts until the next read.
  std::string_view peek(size_t n);
  // Bytes taken so far, and the file's size (0 when it has none).
  uint64_t bytes_taken() const { return taken_ + pos_; }
  uint64_t size() const { return size_; }
  void close();

 private:
  bool refill();  // reads more after end_; false at the end of the file
  void keep_partial();  // moves the unread bytes to the front of the buffer
  size_t read_more();
  [[noreturn]] void read_failed();

  int fd_ = -1;
  Mode mode_ = Mode::Binary;
  bool eof_ = false;
  std::string name_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  uint64_t taken_ = 0, size_ = 0;  // bytes moved out of the buffer before pos_; the file's size
};

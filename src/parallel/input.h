// The one way in for every file a run reads: opened once and noted as an
// input, a regular file mapped or read by the cores, anything else read
// whole; text mode and the encoding decided here, once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "src/sys/encoding.h"
#include "src/sys/memory.h"

class Input {
 public:
  Input() = default;
  ~Input() { close(); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens the file and notes it as an input of the run; false, errno set,
  // when it cannot be opened.
  bool try_open(const std::string& name);
  // The same, ending the run with "NAME: cannot open: REASON" (the message,
  // when given, is the menu's, on standard output where it says so).
  void open(const std::string& name, const std::string& message = "", bool on_stdout = false);
  void close();

  const std::string& name() const { return name_; }
  int fd() const { return fd_; }  // for mapping it into a block of the caller's
  bool regular() const { return regular_; }
  // A regular file's length, and when it was last written (ns).
  uint64_t size() const { return size_; }
  int64_t changed_ns() const { return changed_ns_; }

  // What a pipe, FIFO or device holds, read to its end once: no more than
  // limit + 1 bytes are taken (more is too much for any use of it).
  std::string_view stream(uint64_t limit);
  // Reads the first n bytes of a regular file into buf (the cores share a
  // large one); a short or failed read ends the run.
  void read_into(void* buf, size_t n);

  // The whole file as it lies: mapped (watched, so that a file shrinking
  // under the run ends it) or read.
  std::string_view bytes();
  // The whole file as a text stream reads it: carriage returns dropped, a
  // byte 0x1A ending it. The mapped bytes where nothing is translated.
  std::string_view text();
  // The mapping bytes() made, for letting go of pages already read.
  MappedFile& mapping() { return map_; }
  // True when bytes() are the file as mapped (not a copy).
  bool mapped() const { return map_.mapped(); }

  // Whether the file is read as UTF-8, decided on its first bytes as `how`
  // takes them (read_as_utf8) the first time it is asked.
  bool reads_utf8(InputEncoding how);
  bool reads_utf8() const { return utf8_ == 1; }

 private:
  [[noreturn]] void read_failed(int err);
  int fd_ = -1;
  bool regular_ = false;
  uint64_t size_ = 0;
  int64_t changed_ns_ = 0;
  std::string name_;
  MappedFile map_;
  std::string held_;  // what was read: a stream, or a file that could not be mapped
  bool held_whole_ = false;
  std::string text_;  // the translation of a text that needs one
  bool text_made_ = false;
  std::string_view text_view_;
  int utf8_ = -1;  // not yet decided
};

// A whole file's bytes as a string (a pipe or device read to its end); a
// failure names the file and the reason.
std::string bytes_of_file(const std::string& name);
// The same as a text stream reads it.
std::string text_of_file(const std::string& name);

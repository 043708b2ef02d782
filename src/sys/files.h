// Files as the tools use them: buffered, every error checked.
//
// A text stream stores each newline as carriage return and line feed when
// writing; when reading it drops every carriage return and ends at a byte
// 0x1A. A binary stream passes bytes unchanged.
#pragma once
#include <sys/uio.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/memory.h"

enum class Mode { Text, Binary };

// Translates n bytes in place as a text stream reads them: the bytes from
// the first 0x1A on are dropped (and ended set), and every carriage
// return. Returns the bytes left.
size_t translate_text(char* p, size_t n, bool& ended);
// True when bytes hold something that translation would change.
bool needs_translation(std::string_view bytes);
// Writes all n bytes, retrying short and interrupted writes; false (errno
// set) when they cannot be written.
bool write_fully(int fd, const char* p, size_t n);

// Appends what an open descriptor holds from where it stands to its end (a
// pipe or device read to the end), retrying interrupted reads; stops once
// more than `limit` bytes are held. False (errno set) on a read error.
bool read_to_end(int fd, std::string& out, uint64_t limit);

struct Replacement;
class Utf8Writer;

// Where an output goes: a file name, or "-" for standard output; and
// whether its EUC-JP bytes are written as UTF-8 with LF line ends.
struct OutputName {
  std::string name;
  bool utf8 = false;
  OutputName(std::string n = "", bool u = false) : name(std::move(n)), utf8(u) {}
  OutputName(const char* n) : name(n) {}
  bool is_stdout() const { return name == "-"; }
};

class OutFile {
 public:
  OutFile();
  ~OutFile();  // closes without reporting; the normal way out is close()
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Starts the file's replacement (replaced_files.h); false when it cannot
  // be opened. A file left open when the object goes is given up.
  bool open(const OutputName& name, Mode mode);
  bool is_open() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

  // Writes bytes; in a text stream each newline becomes "\r\n".
  void write(const void* data, size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }
  // Writes bytes that hold no newline, unchanged, in either mode.
  void write_plain(const void* data, size_t n);
  void newline();
  // Bytes written as they are, in a later system call with others, without
  // a copy into the buffer: they must stay as they are until write_now()
  // (or close()) has sent them.
  void write_later(const char* data, size_t n);
  void write_now();
  // Room for n bytes written straight into the buffer, unchanged in either
  // mode; commit() then takes the bytes up to `end`.
  char* reserve(size_t n);
  void commit(char* end) { used_ = size_t(end - buf_.data()); }
  // Flushes and closes; the file replaces its target when the run ends
  // well. A failure ends the run with "Cannot write NAME! ".
  void close();
  // Closes and gives the file up: the old file stays.
  void discard();

 private:
  void flush();
  void write_all(const char* p, size_t n);
  void write_fd(const char* p, size_t n);
  [[noreturn]] void write_failed();

  int fd_ = -1;
  Mode mode_ = Mode::Binary;
  std::string name_;
  Replacement* replacement_ = nullptr;  // null for a device or pipe written directly
  bool own_fd_ = true;                  // false for standard output
  std::unique_ptr<Utf8Writer> utf8_;    // the conversion, when asked for
  std::vector<char> buf_;
  size_t used_ = 0;
  std::vector<iovec> later_;  // what write_later() holds, after the buffer's bytes
};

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

  // The next line with its newline (when it has one), of any length; the
  // view lasts until the next read. False at the end of the file.
  bool getline(std::string_view& line);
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
  // The next byte, or -1 at the end of the file.
  int getbyte() {
    if (pos_ < end_ || refill()) return (unsigned char)buf_[pos_++];
    return -1;
  }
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

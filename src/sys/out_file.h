// Output files as the tools write them: buffered, every error checked,
// replaced whole when the run succeeds (replaced_files.h); "-" and devices
// and pipes written directly.
#pragma once
#include <sys/uio.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/memory.h"
#include "src/sys/text_mode.h"

// Writes all n bytes, retrying short and interrupted writes; false (errno
// set) when they cannot be written.
bool write_fully(int fd, const char* p, size_t n);

struct Replacement;
class Utf8Writer;

// Where an output goes: a file name, or "-" for standard output; and
// whether its EUC-JP bytes are written as UTF-8 with LF line ends. An
// output that replaces an input of the run on purpose (merge's dictionary
// and index, written anew) says so; any other such output is refused.
struct OutputName {
  std::string name;
  bool utf8 = false;
  bool replaces_input = false;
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
  // The n bytes of the open file `from` at offset `at`, unchanged in either
  // mode, copied by the kernel where it can (copy_file_range), else read
  // and written; `bytes` are the same bytes, for a file written in UTF-8.
  void copy_from(int from, uint64_t at, size_t n, const char* bytes);
  void newline();
  // Bytes written as they are, in a later system call with others, without
  // a copy into the buffer: they must stay as they are until write_now()
  // (or close()) has sent them.
  void write_later(const char* data, size_t n);
  void write_now();
  // Whether the file is written in UTF-8: a writer that has its text
  // converted already (on the cores, with euc_utf8::to_utf8) gives it to
  // write_later_converted(), which holds it like write_later(), with the
  // count of bytes the conversion wrote as U+FFFD.
  bool converts_to_utf8() const { return utf8_ != nullptr; }
  void write_later_converted(const char* data, size_t n, size_t replaced);
  // Room for n bytes written straight into the buffer, unchanged in either
  // mode; commit() then takes the bytes up to `end`.
  char* reserve(size_t n);
  void commit(char* end) { used_ = size_t(end - buf_.data()); }
  // The file will be large, written in large pieces: on file systems that
  // find each write's room on the disk as it comes (ext4, XFS) the room is
  // had ahead of the bytes, and what is left of it past the end given back
  // at the close. (For files of a few megabytes, many at once, it costs
  // more than it saves.)
  void expect_large();
  // Flushes and closes; the file replaces its target when the run ends
  // well. A failure ends the run with "Cannot write NAME! ".
  void close();
  // Closes and gives the file up: the old file stays.
  void discard();

 private:
  void flush();
  void buffer_full();  // grows the buffer of a UTF-8 file, else flushes it
  void write_all(const char* p, size_t n);
  void write_fd(const char* p, size_t n);
  void write_pieces(std::vector<iovec>& pieces);  // all of them, then none is held
  void room_for(size_t n);  // before n more bytes are written
  void wrote(size_t n) { written_ += n; }
  [[noreturn]] void write_failed();

  int fd_ = -1;
  Mode mode_ = Mode::Binary;
  std::string name_;
  Replacement* replacement_ = nullptr;  // null for a device or pipe written directly
  bool own_fd_ = true;                  // false for standard output
  std::unique_ptr<Utf8Writer> utf8_;    // the conversion, when asked for
  std::vector<char, UnclearedAllocator<char>> buf_;  // its pages touched only as it is written
  size_t used_ = 0;
  std::vector<iovec> later_;  // what write_later() holds, after the buffer's bytes
  bool later_converted_ = false;  // later_ holds UTF-8 already
  // The room on the disk had ahead of the bytes (expect_large): `room_`
  // bytes from the start, of which `written_` are written so far.
  bool room_ahead_ = false;
  uint64_t written_ = 0, room_ = 0;
};

// Creates or replaces the file with the bytes (replaced_files.h): "-" is
// standard output, a device or pipe is written as it is. A failure names
// the file and the reason; the old file stays.
void write_file_whole(const std::string& name, const std::string& bytes);
// The same of bytes in pieces, written one after another without a copy.
void write_file_whole(const std::string& name, const std::vector<std::string_view>& pieces);

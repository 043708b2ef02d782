// Buffered input and output files with text-mode translation.
#include "src/sys/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <sys/stat.h>

#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/replaced_files.h"

namespace {
constexpr size_t kBufSize = 256 * 1024;  // few system calls, fits the caches
constexpr size_t kPipeBufSize = size_t(4) << 20;  // the most asked for a pipe, which tells no size
}

// EUC-JP bytes written as UTF-8 with LF line ends, converted by iconv a
// buffer at a time. A character or a CR LF cut by the end of a buffer waits
// for the next; a byte that is not EUC-JP is written as U+FFFD and counted.
class Utf8Writer {
 public:
  Utf8Writer() : cd_(iconv_open("UTF-8", "EUC-JP")) {}
  ~Utf8Writer() {
    if (cd_ != (iconv_t)-1) iconv_close(cd_);
  }
  bool ready() const { return cd_ != (iconv_t)-1; }
  size_t replaced() const { return replaced_; }

  // Converts what it can of held + p; put(bytes) writes the result.
  template <class Put>
  void feed(const char* p, size_t n, bool last, Put&& put) {
    held_.append(p, n);
    // CR LF becomes LF; a CR at the end may be the first half of one.
    std::string& in = held_;
    size_t w = 0;
    for (size_t r = 0; r < in.size(); ++r) {
      if (in[r] == '\r' && r + 1 < in.size() && in[r + 1] == '\n') continue;
      in[w++] = in[r];
    }
    in.resize(w);
    size_t keep = (!last && !in.empty() && in.back() == '\r') ? 1 : 0;
    char* src = in.data();
    size_t left = in.size() - keep;
    out_.resize(left * 3 + 16);
    char* dst = out_.data();
    size_t room = out_.size();
    while (left > 0) {
      if (iconv(cd_, &src, &left, &dst, &room) != size_t(-1)) break;
      if (errno == E2BIG) break;  // never: three bytes out for each in suffice
      if (errno == EINVAL && !last) break;  // a character cut short: wait for the rest
      // Not EUC-JP: U+FFFD for the byte, and go on after it.
      if (room < 3) break;
      memcpy(dst, "\xEF\xBF\xBD", 3);
      dst += 3;
      room -= 3;
      ++src;
      --left;
      ++replaced_;
    }
    put(out_.data(), size_t(dst - out_.data()));
    held_.erase(0, size_t(src - in.data()));
  }

 private:
  iconv_t cd_;
  std::string held_, out_;
  size_t replaced_ = 0;
};

OutFile::OutFile() = default;
OutFile::~OutFile() { discard(); }

void OutFile::discard() {
  later_.clear();
  if (fd_ < 0) return;
  if (own_fd_) ::close(fd_);
  fd_ = -1;
  if (replacement_) drop_replacement(replacement_);
  replacement_ = nullptr;
}

bool OutFile::open(const OutputName& output, Mode mode) {
  discard();
  const std::string& name = output.name;
  int fd = STDOUT_FILENO;
  own_fd_ = !output.is_stdout();
  if (own_fd_) fd = open_replacement(name, replacement_);
  if (fd < 0) return false;
  utf8_.reset();
  if (output.utf8) {
    utf8_ = std::make_unique<Utf8Writer>();
    if (!utf8_->ready()) {
      if (own_fd_) ::close(fd);
      if (replacement_) drop_replacement(replacement_);
      replacement_ = nullptr;
      fail("razerara: no conversion from EUC-JP to UTF-8 on this system\n");
    }
  }
  fd_ = fd;
  mode_ = mode;
  name_ = output.is_stdout() ? "standard output" : name;
  buf_.resize(kBufSize);
  used_ = 0;
  return true;
}

void OutFile::write_failed() {
  const int err = errno;
  discard();
  fail_file(message::cannot_write(name_), name_, "cannot write", err);
}

void OutFile::write_all(const char* p, size_t left) {
  if (utf8_) {
    utf8_->feed(p, left, false, [&](const char* q, size_t n) { write_fd(q, n); });
    return;
  }
  write_fd(p, left);
}

bool read_to_end(int fd, std::string& out, uint64_t limit) {
  char buf[1 << 16];
  while (out.size() <= limit) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  return true;
}

bool write_fully(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return false;
    }
    p += k;
    n -= size_t(k);
  }
  return true;
}

void OutFile::write_fd(const char* p, size_t left) {
  if (!write_fully(fd_, p, left)) write_failed();
}

void OutFile::flush() {
  write_now();
  write_all(buf_.data(), used_);
  used_ = 0;
}

void OutFile::write_later(const char* data, size_t n) {
  if (utf8_) return write_plain(data, n);  // converted, so copied anyway
  if (n == 0) return;
  if (used_ > 0) flush();  // the buffer's bytes came first
  later_.push_back({const_cast<char*>(data), n});
  if (later_.size() == 1024) write_now();  // IOV_MAX on Linux
}

void OutFile::write_now() {
  size_t i = 0;
  while (i < later_.size()) {
    const ssize_t k = ::writev(fd_, later_.data() + i, int(later_.size() - i));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      later_.clear();
      write_failed();
    }
    // A short write: go on from where it stopped.
    for (size_t done = size_t(k); done > 0;) {
      if (done >= later_[i].iov_len) {
        done -= later_[i].iov_len;
        ++i;
      } else {
        later_[i].iov_base = static_cast<char*>(later_[i].iov_base) + done;
        later_[i].iov_len -= done;
        done = 0;
      }
    }
  }
  later_.clear();
}

void OutFile::write_plain(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  if (n >= buf_.size()) {
    // Large blocks go out as they are, without a copy into the buffer.
    flush();
    write_all(p, n);
    return;
  }
  while (n > 0) {
    if (used_ == buf_.size()) flush();
    size_t k = std::min(n, buf_.size() - used_);
    memcpy(buf_.data() + used_, p, k);
    used_ += k;
    p += k;
    n -= k;
  }
}

void OutFile::newline() {
  if (buf_.size() - used_ < 2) flush();
  if (mode_ == Mode::Text) buf_[used_++] = '\r';
  buf_[used_++] = '\n';
}

char* OutFile::reserve(size_t n) {
  if (buf_.size() - used_ < n) {
    flush();
    if (buf_.size() < n) buf_.resize(n);
  }
  return buf_.data() + used_;
}

void OutFile::write(const void* data, size_t n) {
  if (mode_ == Mode::Binary) return write_plain(data, n);
  const char* p = static_cast<const char*>(data);
  const char* end = p + n;
  while (p < end) {
    const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
    if (!nl) return write_plain(p, size_t(end - p));
    write_plain(p, size_t(nl - p));
    newline();
    p = nl + 1;
  }
}

void OutFile::close() {
  if (fd_ < 0) return;
  flush();
  if (utf8_) {
    utf8_->feed("", 0, true, [&](const char* q, size_t n) { write_fd(q, n); });
    if (utf8_->replaced() > 0) {
      std::string note = "razerara: " + name_ + ": " + std::to_string(utf8_->replaced()) +
                         " bytes that are not EUC-JP written as U+FFFD\n";
      if (::write(STDERR_FILENO, note.data(), note.size()) < 0) {
      }
    }
    utf8_.reset();
  }
  int fd = fd_;
  fd_ = -1;
  if (!own_fd_) return;
  if (::close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    if (replacement_) drop_replacement(replacement_);
    replacement_ = nullptr;
    fail_file(message::cannot_write(name_), name_, "cannot write", err);
  }
  if (replacement_) replacement_done(replacement_);
  replacement_ = nullptr;
}

InFile::~InFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InFile::open(const std::string& name, Mode mode, size_t buffer) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  mode_ = mode;
  name_ = name;
  eof_ = false;
  // A large buffer is asked for large files: a small file gets no more
  // than it needs.
  struct stat sb;
  const bool regular = fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
  size_ = regular ? uint64_t(sb.st_size) : 0;
  if (buffer > kBufSize) buffer = regular ? std::min(buffer, size_t(sb.st_size) + 1) : std::min(buffer, kPipeBufSize);
  buf_.resize(std::max(buffer, kBufSize));
  pos_ = end_ = 0;
  taken_ = 0;
  return true;
}

void InFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void InFile::read_failed() { fail_file(message::cannot_read(name_), name_, "cannot read", errno); }

size_t translate_text(char* p, size_t n, bool& ended) {
  if (char* stop = static_cast<char*>(memchr(p, 0x1A, n))) {
    n = size_t(stop - p);
    ended = true;
  }
  // Drop carriage returns, moving the rest down in place.
  char* w = static_cast<char*>(memchr(p, '\r', n));
  if (!w) return n;
  const char* r = w;
  const char* e = p + n;
  while (r < e) {
    const char* cr = static_cast<const char*>(memchr(r, '\r', size_t(e - r)));
    const char* seg_end = cr ? cr : e;
    size_t len = size_t(seg_end - r);
    memmove(w, r, len);
    w += len;
    r = cr ? cr + 1 : e;
  }
  return size_t(w - p);
}

bool needs_translation(std::string_view bytes) {
  return memchr(bytes.data(), '\r', bytes.size()) || memchr(bytes.data(), 0x1A, bytes.size());
}

// Appends what one read delivers at end_, translated for a text stream.
// Returns the number of bytes added; 0 only at the end of the file.
size_t InFile::read_more() {
  while (!eof_) {
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_failed();
    if (n == 0) {
      eof_ = true;
      break;
    }
    char* p = buf_.data() + end_;
    size_t got = size_t(n);
    if (mode_ == Mode::Text) got = translate_text(p, got, eof_);
    end_ += got;
    if (got > 0) return got;
  }
  return 0;
}

void InFile::keep_partial() {
  if (pos_ == 0) return;
  taken_ += pos_;
  memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
  end_ -= pos_;
  pos_ = 0;
}

bool InFile::refill() {
  if (pos_ == end_) {
    taken_ += pos_;
    pos_ = end_ = 0;
  }
  return read_more() > 0;
}

std::string_view InFile::peek(size_t n) {
  keep_partial();
  while (end_ - pos_ < n && read_more() > 0) {
  }
  return std::string_view(buf_.data() + pos_, std::min(n, end_ - pos_));
}

std::string_view InFile::rest() {
  keep_partial();
  while (read_more() > 0) {
  }
  const std::string_view all(buf_.data() + pos_, end_ - pos_);
  pos_ = end_;
  return all;
}

bool InFile::getline(std::string_view& line) {
  size_t scanned = pos_;
  for (;;) {
    const char* start = buf_.data() + scanned;
    if (const void* nl = memchr(start, '\n', end_ - scanned)) {
      size_t stop = size_t(static_cast<const char*>(nl) - buf_.data()) + 1;
      line = std::string_view(buf_.data() + pos_, stop - pos_);
      pos_ = stop;
      return true;
    }
    // No newline yet: move the partial line to the front and read more.
    keep_partial();
    scanned = end_;
    if (read_more() == 0) {
      if (end_ == pos_) return false;
      line = std::string_view(buf_.data() + pos_, end_ - pos_);
      pos_ = end_;
      return true;
    }
  }
}

bool InFile::getlines(std::string_view& lines) {
  for (;;) {
    if (pos_ < end_) {
      const char* from = buf_.data() + pos_;
      if (const void* nl = memrchr(from, '\n', end_ - pos_)) {
        size_t stop = size_t(static_cast<const char*>(nl) - buf_.data()) + 1;
        lines = std::string_view(from, stop - pos_);
        pos_ = stop;
        return true;
      }
    }
    // No whole line left: keep the partial one and read more.
    keep_partial();
    if (read_more() == 0) {
      if (end_ == pos_) return false;
      lines = std::string_view(buf_.data() + pos_, end_ - pos_);
      pos_ = end_;
      return true;
    }
  }
}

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

// Buffered output files, with text-mode translation and UTF-8 on request.
#include "src/sys/out_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/replaced_files.h"
#include "src/sys/signals.h"
#include "src/sys/utf8_writer.h"

namespace {
constexpr size_t kBufSize = 256 * 1024;  // few system calls, fits the caches
}  // namespace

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
      fail(message::no_utf8_conversion(utf8_->error()));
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
  if (err == EPIPE) closed_pipe();  // the reader has gone: a quiet end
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
      const std::string note = message::replaced_by_fffd(name_, utf8_->replaced());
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

// Buffered input files with text-mode translation.
#include "src/sys/in_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"

namespace {
constexpr size_t kBufSize = 256 * 1024;  // few system calls, fits the caches
constexpr size_t kPipeBufSize = size_t(4) << 20;  // the most asked for a pipe, which tells no size
constexpr size_t kLongestHeld = size_t(1) << 30;  // the most held at once: a line, or a pipe read whole
}  // namespace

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

InFile::~InFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InFile::open(const std::string& name, Mode mode, size_t buffer) {
  int fd = open_input(name);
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

void InFile::read_failed() { fail_file(message::cannot_read(name_), name_, "cannot read", errno); }

void InFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Appends what one read delivers at end_, translated for a text stream.
// Returns the number of bytes added; 0 only at the end of the file.
size_t InFile::read_more() {
  while (!eof_) {
    if (end_ == buf_.size()) {
      // A line (or a whole pipe) longer than any dictionary's: the input
      // is no text of ours (a device such as /dev/zero), and memory stays
      // bounded.
      if (buf_.size() >= kLongestHeld) fail_file(message::cannot_read(name_), name_, "cannot read", EFBIG);
      buf_.resize(std::min(buf_.size() * 2, kLongestHeld));
    }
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

// Buffered output files, with text-mode translation and UTF-8 on request.
#include "src/sys/out_file.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/replaced_files.h"
#include "src/sys/signals.h"
#include "src/sys/utf8_writer.h"

namespace {
constexpr size_t kBufSize = 256 * 1024;  // few system calls, fits the caches
// A file written in UTF-8 that fills its buffer grows it to this before it
// converts: enough for the conversion to be spread over the cores in parts.
constexpr size_t kUtf8BufSize = size_t(4) << 20;

// Room on the disk is had ahead of the bytes of a file expected to be large
// once it has this many, in steps of its size so far, from 4 to 64 MB.
constexpr uint64_t kRoomAheadFrom = uint64_t(1) << 20;

// Whether a file system finds each write's room on the disk as the write
// comes (delayed allocation), so that room had ahead makes writes cheaper.
bool finds_room_at_each_write(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  constexpr long kExt4 = 0xEF53, kXfs = 0x58465342;
  return fs.f_type == kExt4 || fs.f_type == kXfs;
}
}  // namespace

OutFile::OutFile() = default;
OutFile::~OutFile() { discard(); }

void OutFile::discard() {
  later_.clear();
  later_converted_ = false;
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
  utf8_.reset();
  if (output.utf8) utf8_ = std::make_unique<Utf8Writer>();  // before the file: it may fail the run
  if (own_fd_) fd = open_replacement(name, replacement_, output.replaces_input);
  if (fd < 0) return false;
  // Standard output is an output like any other: a file that is an input of
  // the run (1<>wnndict, >> nomik) is not written through it either.
  struct stat sb;
  if (!own_fd_ && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && is_input(sb)) {
    throw Failure{2, "standard output: " + message::output_is_input + "\n", false, "standard output",
                  message::output_is_input};
  }
  fd_ = fd;
  room_ahead_ = false;
  written_ = room_ = 0;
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
    const iovec piece{const_cast<char*>(p), left};
    utf8_->feed_pieces(&piece, 1, [&](std::vector<iovec>& out) { write_pieces(out); });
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

void OutFile::expect_large() { room_ahead_ = replacement_ && finds_room_at_each_write(fd_); }

void OutFile::room_for(size_t n) {
  if (!room_ahead_ || written_ + n <= room_ || written_ + n < kRoomAheadFrom) return;
  const uint64_t want = written_ + n + std::clamp<uint64_t>(written_, uint64_t(4) << 20, uint64_t(64) << 20);
  // Only a help: where it cannot be had (a full disk), the writes say so.
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, off_t(room_), off_t(want - room_)) != 0) {
    room_ahead_ = false;
    return;
  }
  room_ = want;
}

void OutFile::write_fd(const char* p, size_t left) {
  room_for(left);
  if (!write_fully(fd_, p, left)) write_failed();
  wrote(left);
}

void OutFile::flush() {
  write_now();
  write_all(buf_.data(), used_);
  used_ = 0;
}

void OutFile::write_later(const char* data, size_t n) {
  if (n == 0) return;
  if (used_ > 0 || later_converted_) flush();  // the bytes before came first
  later_.push_back({const_cast<char*>(data), n});
  if (later_.size() == 1024) write_now();  // IOV_MAX on Linux
}

void OutFile::write_later_converted(const char* data, size_t n, size_t replaced) {
  if (!utf8_) return write_later(data, n);
  utf8_->count_replaced(replaced);
  if (n == 0) return;
  if (used_ > 0 || (!later_.empty() && !later_converted_)) flush();
  // A character cut at the end of what went before is not finished now.
  utf8_->feed("", 0, true, [&](const char* q, size_t k) { write_fd(q, k); });
  later_converted_ = true;
  later_.push_back({const_cast<char*>(data), n});
  if (later_.size() == 1024) write_now();
}

void OutFile::write_now() {
  if (later_.empty()) return;
  if (utf8_ && !later_converted_) {
    // Converted on the cores, then written at once.
    std::vector<iovec> pieces;
    pieces.swap(later_);
    utf8_->feed_pieces(pieces.data(), pieces.size(), [&](std::vector<iovec>& out) { write_pieces(out); });
    pieces.clear();
    later_.swap(pieces);  // its room is kept
    return;
  }
  write_pieces(later_);
  later_converted_ = false;
}

void OutFile::write_pieces(std::vector<iovec>& pieces) {
  size_t all = 0;
  for (const iovec& v : pieces) all += v.iov_len;
  room_for(all);
  size_t i = 0;
  while (i < pieces.size()) {
    const int n = int(std::min<size_t>(pieces.size() - i, 1024));  // IOV_MAX on Linux
    const ssize_t k = ::writev(fd_, pieces.data() + i, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      pieces.clear();
      write_failed();
    }
    wrote(size_t(k));
    // A short write: go on from where it stopped.
    for (size_t done = size_t(k); done > 0;) {
      if (done >= pieces[i].iov_len) {
        done -= pieces[i].iov_len;
        ++i;
      } else {
        pieces[i].iov_base = static_cast<char*>(pieces[i].iov_base) + done;
        pieces[i].iov_len -= done;
        done = 0;
      }
    }
  }
  pieces.clear();
}

void OutFile::buffer_full() {
  if (utf8_ && buf_.size() < kUtf8BufSize) {
    buf_.resize(std::min(kUtf8BufSize, buf_.size() * 4));
    return;
  }
  flush();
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
    if (used_ == buf_.size()) buffer_full();
    size_t k = std::min(n, buf_.size() - used_);
    memcpy(buf_.data() + used_, p, k);
    used_ += k;
    p += k;
    n -= k;
  }
}

void OutFile::copy_from(int from, uint64_t at, size_t n, const char* bytes) {
  if (utf8_ || n < buf_.size()) return write_plain(bytes, n);
  flush();
  room_for(n);
  loff_t in = loff_t(at);
  while (n > 0) {
    const ssize_t k = copy_file_range(from, &in, fd_, nullptr, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      // Not between these two files (another file system, a pipe): the
      // bytes as they are.
      if (k < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
        write_failed();
      }
      write_all(bytes + (uint64_t(in) - at), n);
      return;
    }
    n -= size_t(k);
    wrote(size_t(k));
  }
}

void OutFile::newline() {
  if (buf_.size() - used_ < 2) buffer_full();
  if (buf_.size() - used_ < 2) flush();
  if (mode_ == Mode::Text) buf_[used_++] = '\r';
  buf_[used_++] = '\n';
}

char* OutFile::reserve(size_t n) {
  if (buf_.size() - used_ < n) buffer_full();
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
  // The room had past the end goes back: the file is cut at its own size
  // (where that fails, only the room stays).
  if (room_ > written_) {
    struct stat sb;
    if (fstat(fd, &sb) == 0) (void)!ftruncate(fd, sb.st_size);
  }
  if (::close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    if (replacement_) drop_replacement(replacement_);
    replacement_ = nullptr;
    fail_file(message::cannot_write(name_), name_, "cannot write", err);
  }
  if (replacement_) replacement_done(replacement_);
  replacement_ = nullptr;
}

void write_file_whole(const std::string& name, const std::string& bytes) {
  write_file_whole(name, std::vector<std::string_view>{bytes});
}

void write_file_whole(const std::string& name, const std::vector<std::string_view>& pieces) {
  OutFile out;
  if (!out.open(OutputName(name), Mode::Binary)) fail_file("", name, "cannot create", errno);
  for (const std::string_view p : pieces) out.write_later(p.data(), p.size());
  out.close();
}

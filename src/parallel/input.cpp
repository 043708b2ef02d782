// Input files: opened, mapped or read, translated and sniffed in one place.
#include "src/parallel/input.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/text_mode.h"

namespace {

// The most held of a file that tells no size, unless the caller asks for
// less: any text of ours is smaller, and /dev/zero stays bounded.
constexpr uint64_t kLongestStream = uint64_t(1) << 32;

// Reads up to n bytes, retrying short reads: at offset off, or from where
// the descriptor stands when off is negative. The count read or -1.
long long read_at(int fd, char* p, size_t n, off_t off) {
  size_t got = 0;
  while (got < n) {
    const size_t ask = std::min(n - got, size_t(1) << 30);
    ssize_t k = off < 0 ? ::read(fd, p + got, ask) : ::pread(fd, p + got, ask, off + off_t(got));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return -1;
    if (k == 0) break;
    got += size_t(k);
  }
  return (long long)got;
}

// Reads n bytes of a regular file from its start: a large file into fresh
// memory by the cores, a share each, so that the zeroing of new pages and
// the copying are spread over them. The count read or -1.
long long read_in_shares(int fd, void* buf, size_t n) {
  constexpr size_t kShare = size_t(16) << 20;
  if (n < 2 * kShare) return read_at(fd, static_cast<char*>(buf), n, 0);
  const unsigned workers = unsigned(std::min<size_t>(worker_count(), n / kShare));
  // Shares end on 2 MB bounds of memory, so that no huge page is filled by
  // two workers.
  constexpr uintptr_t kAlign = uintptr_t(2) << 20;
  const uintptr_t at = reinterpret_cast<uintptr_t>(buf);
  std::vector<size_t> bound(workers + 1, n);
  bound[0] = 0;
  for (unsigned t = 1; t < workers; ++t) {
    uintptr_t end = (at + n / workers * t + kAlign - 1) & ~(kAlign - 1);
    bound[t] = std::min(n, size_t(end - at));
  }
  std::vector<long long> got(workers, 0);
  run_in_parallel(workers, [&](unsigned t) {
    got[t] = read_at(fd, static_cast<char*>(buf) + bound[t], bound[t + 1] - bound[t], off_t(bound[t]));
  });
  // A file that shrank meanwhile reads as far as its first short share.
  long long total = 0;
  for (unsigned t = 0; t < workers; ++t) {
    if (got[t] < 0) return -1;
    total += got[t];
    if (size_t(got[t]) < bound[t + 1] - bound[t]) break;
  }
  return total;
}

}  // namespace

bool Input::try_open(const std::string& name) {
  close();
  const int fd = open_input(name);
  if (fd < 0) return false;
  struct stat sb;
  if (fstat(fd, &sb) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  fd_ = fd;
  name_ = name;
  regular_ = S_ISREG(sb.st_mode);
  size_ = regular_ ? uint64_t(sb.st_size) : 0;
  changed_ns_ = regular_ ? int64_t(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec : 0;
  return true;
}

void Input::open(const std::string& name, const std::string& message, bool on_stdout) {
  if (!try_open(name)) fail_file(message, name, "cannot open", errno, on_stdout);
}

void Input::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  map_.unmap();
  held_.clear();
  held_.shrink_to_fit();
  text_.clear();
  held_whole_ = text_made_ = false;
  text_view_ = {};
  utf8_ = -1;
  regular_ = false;
  size_ = 0;
  changed_ns_ = 0;
}

void Input::read_failed(int err) { fail_file(message::cannot_read(name_), name_, "cannot read", err ? err : EIO); }

std::string_view Input::stream(uint64_t limit) {
  if (!held_whole_) {
    char buf[1 << 16];
    while (held_.size() <= limit) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_failed(errno);
      if (n == 0) break;
      held_.append(buf, size_t(n));
    }
    held_whole_ = true;
  }
  return held_;
}

void Input::read_into(void* buf, size_t n) {
  errno = 0;
  if (read_in_shares(fd_, buf, n) != (long long)n) read_failed(errno);
}

std::string_view Input::bytes() {
  if (map_.mapped()) return {map_.data(), map_.size()};
  if (held_whole_) return held_;
  if (regular_ && size_ > 0) {
    if (map_.map(fd_, size_t(size_), name_)) return {map_.data(), map_.size()};
    held_.resize(size_t(size_));
    read_into(held_.data(), held_.size());
    held_whole_ = true;
    return held_;
  }
  return stream(kLongestStream);
}

std::string_view Input::text() {
  if (text_made_) return text_view_;
  const std::string_view all = bytes();
  text_made_ = true;
  if (!needs_translation(all)) return text_view_ = all;
  bool ended = false;
  if (!map_.mapped()) {
    // What was read is translated where it lies.
    held_.resize(translate_text(held_.data(), held_.size(), ended));
    return text_view_ = held_;
  }
  text_.assign(all);
  text_.resize(translate_text(text_.data(), text_.size(), ended));
  return text_view_ = text_;
}

bool Input::reads_utf8(InputEncoding how) {
  if (utf8_ < 0) {
    // The sniff looks at the first bytes as a text stream reads them:
    // carriage returns come out, so more than the window may be needed.
    const std::string_view all = bytes();
    std::string_view head = all.substr(0, kSniffWindow);
    std::string copy;
    for (size_t take = kSniffWindow; needs_translation(head); take *= 2) {
      copy.assign(all.substr(0, take));
      bool ended = false;
      copy.resize(translate_text(copy.data(), copy.size(), ended));
      if (copy.size() >= kSniffWindow || take >= all.size() || ended) {
        head = copy;
        break;
      }
    }
    utf8_ = read_as_utf8(head, name_, how) ? 1 : 0;
  }
  return utf8_ == 1;
}

std::string bytes_of_file(const std::string& name) {
  Input in;
  in.open(name);
  return std::string(in.bytes());
}

std::string text_of_file(const std::string& name) {
  Input in;
  in.open(name);
  return std::string(in.text());
}

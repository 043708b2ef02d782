// Text files mapped a window at a time for the scans shared among the cores.
#include "src/parallel/text_windows.h"

#include <algorithm>
#include <cstring>

void TextWindows::close() {
  map_.unmap();
  in_.close();
}

bool TextWindows::open(const std::string& name, size_t window) {
  close();
  window_ = window;
  pos_ = released_ = 0;
  ended_ = false;
  if (!in_.open(name, Mode::Text)) return false;
  size_ = size_t(in_.size());
  // A pipe, an empty file or one that cannot be mapped is read, a window
  // at a time.
  if (size_ == 0 || !map_.map(in_.fd(), size_, name)) return in_.open(name, Mode::Text, window);
  return true;
}

std::string_view TextWindows::peek(size_t n) {
  if (!map_.mapped()) return in_.peek(n);
  const char* const map = map_.data();
  const std::string_view head(map, std::min(n, size_));
  if (!needs_translation(head)) return head;
  // Carriage returns come out: more bytes than n may be needed for n.
  for (size_t take = n;; take *= 2) {
    take = std::min(size_, take);
    copy_.assign(map, take);
    bool ended = false;
    copy_.resize(translate_text(copy_.data(), copy_.size(), ended));
    if (copy_.size() >= n || take == size_ || ended) return std::string_view(copy_).substr(0, n);
  }
}

bool TextWindows::next(std::string_view& lines) {
  if (ended_) return false;
  if (!map_.mapped()) return in_.getlines(lines);
  // The pages before the new window are let go: the memory they hold
  // counts as the run's until then.
  map_.release(released_, pos_);
  released_ = pos_ / page_size() * page_size();
  if (pos_ >= size_) return false;
  const char* const map = map_.data();
  size_t end = std::min(size_, pos_ + window_);
  if (end < size_) {
    const void* nl = memchr(map + end, '\n', size_ - end);
    end = nl ? size_t(static_cast<const char*>(nl) - map) + 1 : size_;
  }
  lines = std::string_view(map + pos_, end - pos_);
  pos_ = end;
  return true;
}

std::string_view TextWindows::as_text(std::string_view part, std::string& copy, bool& ended) const {
  ended = false;
  if (!map_.mapped() || !needs_translation(part)) return part;
  copy.assign(part);
  copy.resize(translate_text(copy.data(), copy.size(), ended));
  return copy;
}

// Text files mapped a window at a time for the scans shared among the cores.
#include "src/parallel/text_windows.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "src/sys/memory.h"
#include "src/sys/messages.h"
#include "src/sys/signals.h"

TextWindows::~TextWindows() { close(); }

void TextWindows::close() {
  if (map_) munmap(const_cast<char*>(map_), size_);
  map_ = nullptr;
  in_.close();
}

bool TextWindows::open(const std::string& name, size_t window) {
  close();
  window_ = window;
  pos_ = released_ = 0;
  ended_ = false;
  if (!in_.open(name, Mode::Text)) return false;
  size_ = size_t(in_.size());
  void* p = size_ > 0 ? mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, in_.fd_, 0) : MAP_FAILED;
  // A pipe, an empty file or one that cannot be mapped is read, a window
  // at a time.
  if (p == MAP_FAILED) return in_.open(name, Mode::Text, window);
  map_ = static_cast<const char*>(p);
  watch_mapping(map_, map_ + size_, message::changed_while_read(name));
  return true;
}

std::string_view TextWindows::peek(size_t n) {
  if (!map_) return in_.peek(n);
  const std::string_view head(map_, std::min(n, size_));
  if (!needs_translation(head)) return head;
  // Carriage returns come out: more bytes than n may be needed for n.
  for (size_t take = n;; take *= 2) {
    take = std::min(size_, take);
    copy_.assign(map_, take);
    bool ended = false;
    copy_.resize(translate_text(copy_.data(), copy_.size(), ended));
    if (copy_.size() >= n || take == size_ || ended) return std::string_view(copy_).substr(0, n);
  }
}

// Lets go of the mapped pages wholly before pos: the memory they hold
// counts as the run's until then.
void TextWindows::release_before(size_t pos) {
  const size_t page = page_size();
  const size_t to = pos / page * page;
  if (to > released_) madvise(const_cast<char*>(map_) + released_, to - released_, MADV_DONTNEED);
  released_ = std::max(released_, to);
}

bool TextWindows::next(std::string_view& lines) {
  if (ended_) return false;
  if (!map_) return in_.getlines(lines);
  release_before(pos_);
  if (pos_ >= size_ || ended_) return false;
  size_t end = std::min(size_, pos_ + window_);
  if (end < size_) {
    const void* nl = memchr(map_ + end, '\n', size_ - end);
    end = nl ? size_t(static_cast<const char*>(nl) - map_) + 1 : size_;
  }
  lines = std::string_view(map_ + pos_, end - pos_);
  pos_ = end;
  return true;
}

std::string_view TextWindows::as_text(std::string_view part, std::string& copy, bool& ended) const {
  ended = false;
  if (!map_ || !needs_translation(part)) return part;
  copy.assign(part);
  copy.resize(translate_text(copy.data(), copy.size(), ended));
  return copy;
}

// Text files mapped a window at a time for the scans shared among the cores.
#include "src/parallel/text_windows.h"

#include <algorithm>
#include <cstring>

#include "src/sys/errors.h"
#include "src/sys/messages.h"

void TextWindows::close() {
  fail_at_fault();
  map_.unmap();
  in_.close();
  current_ = {};
}

void TextWindows::fail_at_fault() {
  if (fault_at_ == ~size_t(0)) return;
  const size_t at = fault_at_;
  fault_at_ = ~size_t(0);
  euc_utf8::LineColumn lc;
  if (map_.mapped()) {
    lc = euc_utf8::line_column(std::string_view(map_.data(), size_), size_t(current_.data() - map_.data()) + at);
  } else {
    lc = euc_utf8::line_column(current_, at, lines_before_window_ + 1);
  }
  fail(message::where_in(name_, lc.line, lc.column) + euc_utf8::fault_text(fault_));
}

bool TextWindows::open(const std::string& name, size_t window) {
  close();
  window_ = window;
  pos_ = released_ = 0;
  ended_ = false;
  utf8_ = false;
  name_ = name;
  lines_before_window_ = 0;
  if (!in_.open(name, Mode::Text)) return false;
  size_ = size_t(in_.size());
  // A pipe, an empty file or one that cannot be mapped is read, a window
  // at a time.
  if (size_ == 0 || !map_.map(in_.fd(), size_, name)) return in_.open(name, Mode::Text, window);
  return true;
}

bool TextWindows::take_encoding(const std::string& name, InputEncoding how) {
  utf8_ = read_as_utf8(peek(kSniffWindow), name, how);
  return utf8_;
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
  fail_at_fault();
  if (utf8_ && !map_.mapped()) lines_before_window_ += uint64_t(std::count(current_.begin(), current_.end(), '\n'));
  const bool first = current_.data() == nullptr && pos_ == 0 && in_.bytes_taken() == 0;
  current_ = {};
  if (!take_window(lines)) return false;
  // A UTF-8 file's byte order mark is no text.
  if (utf8_ && first) lines.remove_prefix(euc_utf8::mark_length(lines));
  current_ = lines;
  return true;
}

bool TextWindows::take_window(std::string_view& lines) {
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
  if (utf8_) {
    // EUC-JP for the part; a text stream's translation after, as the
    // bytes it looks at are ASCII and kept.
    // The copy keeps its size between parts: growing it clears its room.
    if (copy.size() < part.size() * 2 + 16) copy.resize(part.size() * 2 + 16);
    bool faulty = false;
    euc_utf8::Fault first{};
    const size_t n = euc_utf8::to_euc(euc_utf8::tables(), reinterpret_cast<const uint8_t*>(part.data()), part.size(),
                                      reinterpret_cast<uint8_t*>(copy.data()), [&](const euc_utf8::Fault& f) {
                                        if (!faulty) first = f;
                                        faulty = true;
                                      });
    size_t len = n;
    if (faulty) {
      const size_t at = size_t(part.data() - current_.data()) + first.at;
      std::lock_guard<std::mutex> hold(fault_lock_);
      if (at < fault_at_) fault_at_ = at, fault_ = first;
    }
    if (map_.mapped() && needs_translation(std::string_view(copy.data(), len))) {
      len = translate_text(copy.data(), len, ended);
    }
    return std::string_view(copy.data(), len);
  }
  if (!map_.mapped() || !needs_translation(part)) return part;
  copy.assign(part);
  copy.resize(translate_text(copy.data(), copy.size(), ended));
  return copy;
}

// Text files a window at a time for the scans shared among the cores.
#include "src/parallel/text_windows.h"

#include <algorithm>
#include <cstring>

#include "src/sys/errors.h"
#include "src/sys/messages.h"
#include "src/sys/text_mode.h"

void TextWindows::close() {
  fail_at_fault();
  in_.close();
  whole_ = current_ = {};
}

void TextWindows::fail_at_fault() {
  if (fault_at_ == ~size_t(0)) return;
  const size_t at = fault_at_;
  fault_at_ = ~size_t(0);
  const euc_utf8::LineColumn lc = euc_utf8::line_column(whole_, size_t(current_.data() - whole_.data()) + at);
  fail(message::where_in(in_.name(), lc.line, lc.column) + euc_utf8::fault_text(fault_));
}

bool TextWindows::open(const std::string& name, size_t window) {
  close();
  window_ = window;
  pos_ = released_ = 0;
  ended_ = false;
  if (!in_.try_open(name)) return false;
  whole_ = in_.bytes();
  // A file that is not mapped is held read: translated at once, where it
  // lies.
  translated_ = !in_.mapped();
  if (translated_) whole_ = in_.text();
  return true;
}

bool TextWindows::take_encoding(InputEncoding how) { return in_.reads_utf8(how); }

bool TextWindows::next(std::string_view& lines) {
  fail_at_fault();
  const bool first = current_.data() == nullptr && pos_ == 0;
  current_ = {};
  if (!take_window(lines)) return false;
  // A UTF-8 file's byte order mark is no text.
  if (in_.reads_utf8() && first) lines.remove_prefix(euc_utf8::mark_length(lines));
  current_ = lines;
  return true;
}

bool TextWindows::take_window(std::string_view& lines) {
  if (ended_) return false;
  // The pages before the new window are let go: the memory they hold
  // counts as the run's until then.
  if (in_.mapped()) {
    in_.mapping().release(released_, pos_);
    released_ = pos_ / page_size() * page_size();
  }
  const size_t size = whole_.size();
  if (pos_ >= size) return false;
  const char* const all = whole_.data();
  size_t end = std::min(size, pos_ + window_);
  if (end < size) {
    const void* nl = memchr(all + end, '\n', size - end);
    end = nl ? size_t(static_cast<const char*>(nl) - all) + 1 : size;
  }
  lines = std::string_view(all + pos_, end - pos_);
  pos_ = end;
  return true;
}

void TextWindows::note_fault(std::string_view part, const euc_utf8::Fault& f) const {
  const size_t at = size_t(part.data() - current_.data()) + f.at;
  std::lock_guard<std::mutex> hold(fault_lock_);
  if (at < fault_at_) fault_at_ = at, fault_ = f;
}

std::string_view TextWindows::as_text(std::string_view part, std::string& copy, bool& ended) const {
  ended = false;
  if (in_.reads_utf8()) {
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
    if (faulty) note_fault(part, first);
    if (!translated_ && needs_translation(std::string_view(copy.data(), len))) {
      len = translate_text(copy.data(), len, ended);
    }
    return std::string_view(copy.data(), len);
  }
  if (translated_ || !needs_translation(part)) return part;
  copy.assign(part);
  copy.resize(translate_text(copy.data(), copy.size(), ended));
  return copy;
}

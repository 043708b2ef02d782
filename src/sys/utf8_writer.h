// EUC-JP bytes written as UTF-8 with LF line ends, converted by iconv a
// buffer at a time.
#pragma once
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

// A character or a CR LF cut by the end of a buffer waits
// for the next; a byte that is not EUC-JP is written as U+FFFD and counted.
class Utf8Writer {
 public:
  Utf8Writer() : cd_(iconv_open("UTF-8", "EUC-JP")), error_(cd_ == (iconv_t)-1 ? errno : 0) {}
  ~Utf8Writer() {
    if (cd_ != (iconv_t)-1) iconv_close(cd_);
  }
  bool ready() const { return cd_ != (iconv_t)-1; }
  int error() const { return error_; }  // why it is not ready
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
  int error_;
  std::string held_, out_;
  size_t replaced_ = 0;
};

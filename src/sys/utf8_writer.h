// EUC-JP bytes written as UTF-8 with LF line ends, converted by our tables
// a buffer at a time.
#pragma once
#include <sys/uio.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/sys/euc_utf8.h"

// How large conversions are spread over the cores: run(n, job) runs job(0)
// .. job(n - 1) and waits for them. The program gives it once, from the
// layer that owns the cores; until then they run in turn.
using PartRunner = void (*)(unsigned n, const std::function<void(unsigned)>& job);
void spread_conversions(PartRunner run, unsigned parts);

// A character or a CR LF cut by the end of a buffer waits for the next; a
// byte that is not EUC-JP is written as U+FFFD and counted.
class Utf8Writer {
 public:
  // Fails the run when the C library has no EUC-JP.
  Utf8Writer() : tables_(euc_utf8::tables()) {}
  size_t replaced() const { return replaced_; }
  void count_replaced(size_t n) { replaced_ += n; }  // by a conversion made elsewhere

  // Converts what it can of held + p; put(bytes, n) writes the result.
  template <class Put>
  void feed(const char* p, size_t n, bool last, Put&& put) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(p);
    if (held_.size() > 0) {
      // The few bytes held, completed by the first new ones.
      const size_t add = std::min<size_t>(n, 4);
      std::string joined = held_;
      joined.append(p, add);
      const size_t before = held_.size();
      held_.clear();
      size_t taken = 0;
      convert(reinterpret_cast<const uint8_t*>(joined.data()), joined.size(), last && add == n, taken, put);
      if (taken < before) {
        held_.assign(joined, taken);  // still cut: all of p was in joined
        return;
      }
      in += taken - before;
      n -= taken - before;
    }
    size_t taken = 0;
    convert(in, n, last, taken, put);
    held_.assign(reinterpret_cast<const char*>(in) + taken, n - taken);
  }

  // Converts pieces in their order, as feed() would one after another:
  // what lies between a piece's first and last newline is converted in
  // parts on the cores (a newline ends every character and every CR LF, so
  // the parts hold no cut one), the rest here. put(pieces) writes the
  // result, which lasts until the next call.
  void feed_pieces(const iovec* pieces, size_t count, const std::function<void(std::vector<iovec>&)>& put);

 private:
  template <class Put>
  void convert(const uint8_t* in, size_t n, bool last, size_t& taken, Put& put) {
    if (n == 0) return;
    const size_t need = n * 3 + 16;
    if (room_ < need) {
      out_.reset(new uint8_t[need]);
      room_ = need;
    }
    const size_t w = euc_utf8::to_utf8(tables_, in, n, last, out_.get(), taken, replaced_);
    put(reinterpret_cast<const char*>(out_.get()), w);
  }

  struct Part {
    const uint8_t* in;
    size_t n;
    std::unique_ptr<uint8_t[]> out;
    size_t room = 0, written = 0, replaced = 0;
  };
  const euc_utf8::Tables& tables_;
  std::vector<Part> parts_;
  std::string held_, serial_;
  std::unique_ptr<uint8_t[]> out_;
  size_t room_ = 0;
  size_t replaced_ = 0;
};

// EUC-JP text in UTF-8 at once, CR LF as LF; fails the run when the C
// library has no EUC-JP. `replaced`, when given, counts the U+FFFD.
inline std::string utf8_text(std::string_view euc, size_t* replaced = nullptr) {
  Utf8Writer w;
  std::string out;
  out.reserve(euc.size() + euc.size() / 2);
  w.feed(euc.data(), euc.size(), true, [&](const char* p, size_t n) { out.append(p, n); });
  if (replaced) *replaced = w.replaced();
  return out;
}

// The output conversion to UTF-8 of many bytes at once, in parts on the cores.
#include "src/sys/utf8_writer.h"

#include <algorithm>
#include <cstring>

namespace {

PartRunner runner = nullptr;
unsigned runner_parts = 1;

// The least a part converted on a core holds; and the least the pieces
// must hold between their newlines for any to be: below it, starting the
// cores' threads costs more than the conversion of all of it here.
constexpr size_t kSpreadBytes = size_t(64) << 10;
constexpr size_t kSpreadTotal = size_t(512) << 10;

}  // namespace

void spread_conversions(PartRunner run, unsigned parts) {
  runner = run;
  runner_parts = std::max(1u, parts);
}

void Utf8Writer::feed_pieces(const iovec* pieces, size_t count, const std::function<void(std::vector<iovec>&)>& put) {
  // The middles of the pieces, cut at newlines into parts of about equal size.
  struct Middle {
    const char* head_end;  // after the first newline
    const char* tail;      // after the last newline
    size_t first_part, parts;
  };
  std::vector<Middle> middles(count);
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* p = static_cast<const char*>(pieces[i].iov_base);
    const size_t n = pieces[i].iov_len;
    const void* first = memchr(p, '\n', n);
    const char* last = first ? static_cast<const char*>(memrchr(p, '\n', n)) : nullptr;
    middles[i].head_end = first ? static_cast<const char*>(first) + 1 : p + n;
    middles[i].tail = last ? last + 1 : p + n;
    total += size_t(middles[i].tail - middles[i].head_end);
  }
  const size_t per = std::max(kSpreadBytes, total / runner_parts + 1);
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    Middle& m = middles[i];
    m.first_part = used;
    const char* at = m.head_end;
    while (runner && total >= kSpreadTotal && at < m.tail) {
      const char* to = m.tail;
      if (size_t(m.tail - at) > per) {
        to = static_cast<const char*>(memchr(at + per, '\n', size_t(m.tail - at - per)));
        to = to ? to + 1 : m.tail;
      }
      if (parts_.size() <= used) parts_.emplace_back();
      parts_[used].in = reinterpret_cast<const uint8_t*>(at);
      parts_[used].n = size_t(to - at);
      ++used;
      at = to;
    }
    m.parts = used - m.first_part;
  }
  if (used > 0) {
    runner(unsigned(used), [&](unsigned k) {
      Part& part = parts_[k];
      const size_t need = part.n * 3 + 16;
      if (part.room < need) {
        part.out.reset(new uint8_t[need]);
        part.room = need;
      }
      size_t taken = 0;
      part.replaced = 0;
      part.written = euc_utf8::to_utf8(tables_, part.in, part.n, true, part.out.get(), taken, part.replaced);
    });
  }
  // The serial bits into one buffer, then everything in order at once.
  serial_.clear();
  struct Segment {
    size_t part;  // or kSerial, with the bytes of serial_ from .. to
    size_t from, to;
  };
  constexpr size_t kSerial = ~size_t(0);
  std::vector<Segment> order;
  auto add_serial = [&](const char* q, size_t n) {
    if (!order.empty() && order.back().part == kSerial) {
      serial_.append(q, n);
      order.back().to = serial_.size();
      return;
    }
    order.push_back({kSerial, serial_.size(), serial_.size() + n});
    serial_.append(q, n);
  };
  for (size_t i = 0; i < count; ++i) {
    const Middle& m = middles[i];
    const char* p = static_cast<const char*>(pieces[i].iov_base);
    const char* end = p + pieces[i].iov_len;
    if (m.parts == 0) {
      feed(p, pieces[i].iov_len, false, add_serial);
      continue;
    }
    feed(p, size_t(m.head_end - p), false, add_serial);  // ends at a newline: nothing is held after it
    for (size_t k = m.first_part; k < m.first_part + m.parts; ++k) {
      order.push_back({k, 0, parts_[k].written});
      replaced_ += parts_[k].replaced;
    }
    feed(m.tail, size_t(end - m.tail), false, add_serial);
  }
  std::vector<iovec> out;
  out.reserve(order.size());
  for (const Segment& g : order) {
    char* base = g.part == kSerial ? serial_.data() : reinterpret_cast<char*>(parts_[g.part].out.get());
    if (g.to > g.from) out.push_back({base + g.from, g.to - g.from});
  }
  put(out);
}

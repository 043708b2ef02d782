// Finding a dictionary's lines and their keys, a share of the text per core.
#include "src/functions/entries.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "src/dict/index_words.h"
#include "src/parallel/work_crew.h"

namespace {

// A filter of key hashes in front of the set: most lines' keys are not in
// it, and one bit says so without a look into the set.
class KeyFilter {
 public:
  explicit KeyFilter(const std::unordered_set<uint64_t>& keys) : keys_(keys), bits_(std::make_unique<std::bitset<kBits>>()) {
    for (uint64_t k : keys) bits_->set(k >> (64 - kLog));
  }
  bool holds(std::string_view key) const {
    const uint64_t h = text_hash(key);
    return (*bits_)[h >> (64 - kLog)] && keys_.count(h);
  }

 private:
  static constexpr int kLog = 20;
  static constexpr size_t kBits = size_t(1) << kLog;
  const std::unordered_set<uint64_t>& keys_;
  std::unique_ptr<std::bitset<kBits>> bits_;
};

}  // namespace

EntryLines::EntryLines(const Dictionary& d) : d_(d) {
  const std::vector<uint32_t> bound = line_chunks(d.image, d.length);
  const unsigned n = unsigned(bound.size() - 1);
  const char* const img = d.chars();
  const char* const img_end = img + d.length + 2;  // past the closing newline
  const uint32_t end = d.length + 1;
  // The lines of each part counted first, so that each worker fills its
  // own run of the one array, touching its pages first.
  std::vector<size_t> first(n + 1, 0);
  run_in_parallel(n, [&, img](unsigned t) {
    const char* const stop = img + std::min(bound[t + 1], end);
    size_t lines = 0;
    for (const char* p = img + bound[t]; p < stop; ++lines) {
      p = static_cast<const char*>(memchr(p, '\n', size_t(img_end - p))) + 1;
    }
    first[t + 1] = lines;
  });
  for (unsigned t = 0; t < n; ++t) first[t + 1] += first[t];
  lines_.resize(first[n]);
  run_in_parallel(n, [&, img](unsigned t) {
    const char* const stop = img + std::min(bound[t + 1], end);
    EntryRef* out = lines_.data() + first[t];
    for (const char* p = img + bound[t]; p < stop;) {
      const Line l = line_at(p, img_end);
      *out++ = {uint32_t(p - img), uint32_t(l.text.size())};
      p = l.next;
    }
  });
}

KeyedLines keyed_lines(const Dictionary& d, const std::unordered_set<uint64_t>& keys) {
  KeyedLines r;
  const char* const img = d.chars();
  const char* const img_end = img + d.length + 2;
  const uint32_t end = d.length + 1;
  if (d.length == 0) return r;
  // The header: a first line that does not sort before the second.
  const Line first = line_at(img + 1, img_end);
  uint32_t order_from = 1;  // where the order is held from
  if (first.next < img + end) {
    const Line second = line_at(first.next, img_end);
    r.header = entry_line::headword_of(first.text) > entry_line::headword_of(second.text);
    if (r.header) order_from = uint32_t(first.next - img);
  }
  const KeyFilter filter(keys);
  const std::vector<uint32_t> bound = line_chunks(d.image, d.length);
  const unsigned n = unsigned(bound.size() - 1);
  struct Part {
    std::vector<EntryRef> lines;
    uint64_t count = 0;               // its lines
    uint64_t out_of_order = ~0ull;     // the first, counted in the part
  };
  std::vector<Part> part(n);
  run_in_parallel(n, [&, img](unsigned t) {
    Part& me = part[t];
    const char* const stop = img + std::min(bound[t + 1], end);
    const char* p = img + bound[t];
    // The line before the part's first, for the order.
    std::string_view before;
    if (bound[t] > order_from) {
      const uint32_t prev = d.line_start_of(bound[t] - 1);
      before = entry_line::headword_of(line_at(img + prev, img_end).text);
    }
    for (; p < stop; ++me.count) {
      const Line l = line_at(p, img_end);
      const std::string_view head = entry_line::headword_of(l.text);
      if (me.out_of_order == ~0ull && uint32_t(p - img) > order_from && head < before) me.out_of_order = me.count;
      before = head;
      if (filter.holds(entry_line::key_of(l.text))) me.lines.push_back({uint32_t(p - img), uint32_t(l.text.size())});
      p = l.next;
    }
  });
  uint64_t lines_before = 0;
  for (Part& me : part) {
    if (r.first_out_of_order == 0 && me.out_of_order != ~0ull) r.first_out_of_order = lines_before + me.out_of_order;
    lines_before += me.count;
    r.lines.insert(r.lines.end(), me.lines.begin(), me.lines.end());
  }
  return r;
}

uint32_t first_line_after(const Dictionary& d, uint32_t from, std::string_view headword) {
  const char* const img = d.chars();
  const char* const img_end = img + d.length + 2;
  // Every line that starts before lo sorts at or before the headword, every
  // one that starts at or after hi after it; both are line starts.
  uint32_t lo = from, hi = d.length + 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t start = std::max(lo, d.line_start_of(mid + 1));  // the line that holds mid
    const Line l = line_at(img + start, img_end);
    if (entry_line::headword_of(l.text) <= headword) {
      lo = uint32_t(l.next - img);
    } else {
      hi = start;
    }
  }
  return std::min(lo, d.length + 1);
}

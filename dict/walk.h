// An index walk shared among the cores. Each entry of a walk touches the
// image at a place of its own, so one core spends most of its time waiting
// for memory; the walk instead goes in rounds, and in each round every
// worker scans a share of consecutive entries into a share record of its
// own. The shares are then taken in entry order on the calling thread, so
// the output is the same as that of one walk from entry to entry.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "dict/lines.h"
#include "shell/parallel.h"
#include "shell/state.h"

// Output bytes that the shares of a round are sized to hold together: a few
// MB beside the image. A share may hold four times its part before it is
// cut short, so that a round of longer lines than the last is rarely cut.
constexpr size_t kRoundBytes = size_t(1) << 20;
constexpr size_t kShareCap = 4;

// Walks the entries from `from` up to indptr. scan(k, share) handles entry
// k on a worker and returns false at an entry that ends the walk; take(share)
// then runs on the calling thread for each share in order, the share that
// ended the walk last. A share record has clear() and bytes(), the size of
// what it holds. Leaves st.it on the entry that ended the walk, or one past
// the last entry.
template <class Share, class Scan, class Take>
void WalkInRounds(State& st, uint32_t from, Scan&& scan, Take&& take) {
  // Threads are started only for a walk of more than one share.
  const unsigned workers = st.indptr - std::min(st.indptr, from) < 512 ? 1 : Workers();
  Crew crew(workers);
  // Each share on cache lines of its own: the workers write them all the time.
  struct alignas(64) Own {
    Share s;
  };
  std::vector<Own> own(workers);
  auto share = [&](unsigned t) -> Share& { return own[t].s; };
  std::vector<uint32_t> bound(workers + 1), stop(workers);
  std::vector<char> ended(workers);
  const uint64_t end = uint64_t(st.indptr) + 1;
  uint64_t per_worker = 1024;  // entries; set by what the last round wrote
  uint64_t k = std::max<uint64_t>(from, 1);
  while (k < end) {
    const uint64_t round = std::min(end - k, per_worker * workers);
    // Small walks go on few workers: a share of at least 256 entries.
    const unsigned n = unsigned(std::min<uint64_t>(workers, (round + 255) / 256));
    for (unsigned t = 0; t <= n; ++t) bound[t] = uint32_t(k + round * t / n);
    // A share that outgrows its part of the round's bytes (long lines) is
    // cut short there; the next round goes on from the cut.
    const size_t budget = kShareCap * kRoundBytes / n;
    crew.run(n, [&](unsigned t) {
      share(t).clear();
      ended[t] = 0;
      uint32_t e = bound[t];
      for (; e < bound[t + 1] && share(t).bytes() < budget; ++e) {
        if (!scan(e, share(t))) {
          ended[t] = 1;
          break;
        }
      }
      stop[t] = e;
    });
    size_t bytes = 0;
    const uint64_t first = k;
    for (unsigned t = 0; t < n; ++t) {
      take(share(t));
      bytes += share(t).bytes();
      k = stop[t];
      if (ended[t]) {
        st.it = stop[t];
        return;
      }
      if (stop[t] < bound[t + 1]) break;  // cut short: later shares go again
    }
    const uint64_t per_entry = std::max<uint64_t>(1, bytes / std::max<uint64_t>(1, k - first));
    per_worker = std::clamp<uint64_t>(kRoundBytes / workers / per_entry, 256, uint64_t(1) << 20);
  }
  st.it = uint32_t(end);  // the loader keeps indptr below the largest subscript
}

// A share of output text, written in the worker's own buffer.
class TextShare {
 public:
  void clear() { used_ = 0; }
  size_t bytes() const { return used_; }
  const char* data() const { return buf_.data(); }
  // Room for n bytes; commit() takes them up to `end`.
  char* reserve(size_t n) {
    if (buf_.size() - used_ < n) buf_.resize(std::max(buf_.size() * 2, used_ + n));
    return buf_.data() + used_;
  }
  void commit(char* end) { used_ = size_t(end - buf_.data()); }

 private:
  std::vector<char> buf_;
  size_t used_ = 0;
};

// A share of records of the entries that a walk keeps.
template <class Item>
struct ItemShare {
  std::vector<Item> items;
  void clear() { items.clear(); }
  size_t bytes() const { return items.size() * sizeof(Item); }
};

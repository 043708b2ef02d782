// An index walk shared among the cores. Each entry of a walk touches the
// image at a place of its own, so one core spends most of its time waiting
// for memory; the walk instead goes in rounds, and in each round every
// worker scans a share of consecutive entries into a share record of its
// own. The shares are then taken in entry order on the calling thread, so
// the output is the same as that of one walk from entry to entry.
//
// Words used here and by the walks' users: a round is one pass of all the
// workers over consecutive entries; a share is the run of entries that one
// worker scans in a round, and the output it made of them, held until the
// calling thread takes it.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/dict/index_file.h"
#include "src/parallel/work_crew.h"
#include "src/sys/progress.h"

// Output bytes that the shares of a round are sized to hold together, as
// walks take them unless they ask for other. A share may hold four times
// its part before it is cut short, so that a round of longer lines than
// the last is rarely cut; with two rounds in hand that is a few MB beside
// the image at the most. Each round wakes the crew and waits for its
// slowest share: rounds of 512 KB made the print listing of 100 MB (2,400
// rounds) wait as long as it worked, and took 0.91 s where 1 MB takes
// 0.61 s (2 MB, 0.50 s, but past the memory the bench allows).
constexpr size_t kRoundBytes = size_t(1) << 20;
constexpr size_t kShareCap = 4;
// Shares of a round for each worker: the workers take them one after
// another, so that one slow share (lines longer than the rest, pages not
// yet mapped) holds up no worker but its own.
constexpr unsigned kSharesPerWorker = 4;

// What a scan returns for an entry: the walk ends at it, passes over it,
// or goes on after reading its line or word for the output.
enum EntryScanned : int { kEndOfWalk = 0, kEntryPassedOver = 1, kEntryRead = 2 };

// How a walk goes: who checks the entries (index_file.h), and the output
// bytes its rounds are sized to.
struct WalkOptions {
  // The walk checks each entry before its scan, unless the scan checks the
  // entries it reads itself (a walk that does not read the image at each).
  bool walk_checks_entries = true;
  // A walk that writes little may go in rounds of more.
  size_t round_bytes = kRoundBytes;
};

// One round of a walk: where its shares begin and end, and what became of
// each.
template <class Share>
struct WalkRound {
  // A share and what became of its scan, on cache lines of its own.
  struct alignas(64) Scanned {
    Share s;
    uint32_t stop = 0;                   // the entry the scan stopped at
    bool ended = false;                  // the walk ends in it
    uint32_t faulty = 0;                 // its entry that does not fit the dictionary, or 0
    EntryFault fault = EntryFault::None;
    uint32_t first_read = 0, last_read = 0;  // its first and last entries read, or 0
  };
  uint64_t first = 0, count = 0;  // the entries the round covers
  size_t round_bytes = kRoundBytes;
  bool checks = true;             // the walk checks the entries
  unsigned n = 0;                 // shares
  unsigned jobs = 0;              // workers that take them
  std::vector<Scanned> shares;
  std::vector<uint32_t> bound;     // share t covers bound[t] .. bound[t + 1] - 1
  std::atomic<unsigned> taken{0};  // shares handed out

  explicit WalkRound(unsigned workers)
      : shares(workers * kSharesPerWorker), bound(workers * kSharesPerWorker + 1) {}
  Share& share(unsigned t) { return shares[t].s; }

  void plan(uint64_t k, uint64_t entries, unsigned workers) {
    first = k;
    count = entries;
    // Small walks go on few workers: a share of at least 256 entries.
    n = unsigned(std::min<uint64_t>(workers * kSharesPerWorker, (count + 255) / 256));
    jobs = std::min(n, workers);
    for (unsigned t = 0; t <= n; ++t) bound[t] = uint32_t(first + count * t / n);
    taken.store(0, std::memory_order_relaxed);
  }

  // A worker's job: the shares not yet taken, one at a time.
  template <class Scan, class Ahead>
  void scan_shares(const Dictionary& d, Scan& scan, const Ahead& ahead) {
    for (unsigned t; (t = taken.fetch_add(1, std::memory_order_relaxed)) < n;) scan_share(d, t, scan, ahead);
  }

  // Scans share t. A share that outgrows its part of the round's bytes
  // (long lines) is cut short there; the walk goes on from the cut.
  template <class Scan, class Ahead>
  void scan_share(const Dictionary& d, unsigned t, Scan& scan, const Ahead& ahead) {
    Scanned& r = shares[t];
    Share& sh = r.s;
    sh.clear();
    r.ended = false;
    r.faulty = 0;
    r.first_read = 0;
    uint32_t last = 0;  // the share's last entry read
    const size_t budget = kShareCap * round_bytes / n;
    uint32_t e = bound[t];
    auto fails = [&](uint32_t entry, EntryFault f) {
      r.faulty = entry;
      r.fault = f;
      r.ended = true;
    };
    for (; e < bound[t + 1] && sh.bytes() < budget; ++e) {
      ahead(e);
      // Every entry the walk passes over, the one that ends it too, must
      // stand where a word may start. Each whose line or word the scan
      // read for its output, and the one that ends the walk, must stand
      // after the entry read before it in the builder's order (the first
      // of a share is held to the share before it when it is taken). The
      // calling thread fails when it comes to a faulty entry (a share
      // scanned ahead may lie past the walk's end). A walk that does not
      // read the image at every entry checks its own (checks_own_entries).
      if (checks && !stands_where_a_word_may_start(d, d.index[e])) {
        fails(e, EntryFault::Separator);
        break;
      }
      const int scanned = scan(d.index[e], sh, e);
      if (checks && scanned != kEntryPassedOver) {
        if (last == 0) {
          r.first_read = e;
        } else if (!positions_in_builder_order(d, d.index[last], d.index[e])) {
          fails(e, EntryFault::OutOfOrder);
          break;
        }
        last = e;
      }
      if (scanned == kEndOfWalk) {
        r.ended = true;
        break;
      }
    }
    r.last_read = last;
    r.stop = e;
  }
};

// The prefetching of a walk that reads the image at every entry.
struct PrefetchEntries {
  const Dictionary& d;
  void operator()(uint32_t entry) const { d.prefetch_ahead(entry); }
};

// Walks the entries from `from` up to the last. scan(pos, share, entry)
// handles the entry at image position pos on a worker and returns an
// EntryScanned; take(share, last) then runs on the calling thread for each
// share in order, the share that ended the walk last (`last` tells the
// last share of its round: the round's shares are written again only
// after it). A share record has clear() and bytes(), the size of what it
// holds. While the calling thread takes the shares of one round, the
// workers already scan the next. ahead(entry) runs before each entry's
// scan, to ask for what a later entry will read. Returns the entry that
// ended the walk, or one past the last entry.
template <class Share, class Scan, class Take, class Ahead>
uint32_t walk_in_rounds(const Dictionary& d, uint32_t from, Scan&& scan, Take&& take, const Ahead& ahead,
                        const WalkOptions& how = {}) {
  const size_t round_bytes = how.round_bytes;
  const uint64_t end = uint64_t(d.last_entry) + 1;
  uint64_t k = std::max<uint64_t>(from, 1);
  if (k >= end) {
    check_index_is_whole(d);
    return uint32_t(end);
  }
  // Threads are started only for a walk of more than one share.
  const unsigned workers = end - k < 512 ? 1 : worker_count();
  WalkRound<Share> rounds[2] = {WalkRound<Share>(workers), WalkRound<Share>(workers)};
  rounds[0].round_bytes = rounds[1].round_bytes = round_bytes;
  rounds[0].checks = rounds[1].checks = how.walk_checks_entries;
  WalkRound<Share>* cur = &rounds[0];
  WalkRound<Share>* next = &rounds[1];
  const std::function<void(unsigned)> jobs[2] = {[&](unsigned) { rounds[0].scan_shares(d, scan, ahead); },
                                                 [&](unsigned) { rounds[1].scan_shares(d, scan, ahead); }};
  auto job = [&](WalkRound<Share>* r) -> const std::function<void(unsigned)>& { return jobs[r - rounds]; };
  WorkCrew& crew = run_crew();
  // A walk left by a failure first lets a running round end: the rounds
  // it works on go with the walk.
  struct LetRoundEnd {
    WorkCrew& crew;
    ~LetRoundEnd() {
      try {
        crew.wait();
      } catch (...) {
      }
    }
  } let_round_end{crew};

  // A walk that begins inside the index (at a run that a binary search
  // found) holds the entry before it to the same rule as those it passes.
  if (k >= 2) check_entry_among_neighbours(d, uint32_t(k - 1));
  uint64_t per_worker = 1024;  // entries; set by what the last round wrote
  uint32_t read_before = 0;    // the last entry read in the shares taken
  cur->plan(k, std::min(end - k, per_worker * workers), workers);
  crew.run(cur->jobs, job(cur));
  for (;;) {
    // Scan the following entries meanwhile, as if this round went through.
    const uint64_t after = cur->first + cur->count;
    const bool ahead = after < end;
    if (ahead) {
      next->plan(after, std::min(end - after, per_worker * workers), workers);
      // The calling thread has the shares to take meanwhile: it leaves the
      // waking of the workers to the first of them.
      crew.start(next->jobs, job(next), true);
    }
    size_t bytes = 0;
    bool ended = false, cut = false;
    k = after;
    for (unsigned t = 0; t < cur->n; ++t) {
      auto& r = cur->shares[t];
      if (how.walk_checks_entries && r.first_read) {
        // The share's first entry read, after the last one read before it
        // (the walk's first, after the entry before it).
        const uint32_t f = r.first_read;
        const uint32_t before = read_before ? read_before : f - 1;
        if (before >= 1 && !positions_in_builder_order(d, d.index[before], d.index[f])) {
          index_does_not_fit(d, f, EntryFault::OutOfOrder);
        }
      }
      if (r.faulty) index_does_not_fit(d, r.faulty, r.fault);
      if (r.last_read) read_before = r.last_read;
      // The walk ends at this share, or goes on from where it was cut.
      const bool stops = r.ended || r.stop < cur->bound[t + 1];
      take(r.s, stops || t + 1 == cur->n);
      bytes += r.s.bytes();
      if (stops) {
        k = r.stop;
        ended = r.ended;
        cut = !ended;
        break;
      }
    }
    if (ahead) crew.wait();
    report_progress(k, end);
    if (ended) {
      // The entry that ended the walk (the end of a run) is held to the
      // entries on both sides of it: a stale entry that seems to end the
      // run early sorts after the one that follows it.
      check_entry_among_neighbours(d, uint32_t(k));
      progress_done();
      return uint32_t(k);
    }
    // Entries that would have written the round's bytes, at the rate of
    // this one (a walk that writes little goes in few large rounds).
    const uint64_t walked = std::max<uint64_t>(1, k - cur->first);
    const uint64_t fit = uint64_t(double(round_bytes) * double(walked) / double(std::max<size_t>(bytes, 1)));
    per_worker = std::clamp<uint64_t>(fit / workers, 256, uint64_t(1) << 20);
    if (cut) {
      // The round scanned ahead begins too late: scan again from the cut.
      cur->plan(k, std::min(end - k, per_worker * workers), workers);
      crew.run(cur->jobs, job(cur));
      continue;
    }
    if (!ahead) break;
    std::swap(cur, next);
  }
  // A walk that read to the last entry would have read more of a whole
  // index.
  check_index_is_whole(d);
  progress_done();
  return uint32_t(end);  // the loader keeps last_entry below the largest subscript
}

template <class Share, class Scan, class Take>
uint32_t walk_in_rounds(const Dictionary& d, uint32_t from, Scan&& scan, Take&& take) {
  return walk_in_rounds<Share>(d, from, scan, take, PrefetchEntries{d});
}

// A share of output text, written in the worker's own buffer. The buffer
// grows without clearing its new room, so that room never written holds
// no memory.
class TextShare {
 public:
  void clear() { used_ = 0; }
  size_t bytes() const { return used_; }
  const char* data() const { return buf_.get(); }
  // Room for n bytes; commit() takes them up to `end`.
  char* reserve(size_t n) {
    if (size_ - used_ < n) {
      const size_t size = std::max(size_ * 2, used_ + n);
      std::unique_ptr<char[]> grown(new char[size]);
      if (used_ > 0) memcpy(grown.get(), buf_.get(), used_);
      buf_ = std::move(grown);
      size_ = size;
    }
    return buf_.get() + used_;
  }
  void commit(char* end) { used_ = size_t(end - buf_.get()); }

 private:
  std::unique_ptr<char[]> buf_;
  size_t size_ = 0, used_ = 0;
};

// A share of whole lines, each with its line feed, and where each ends.
class LineShare : public TextShare {
 public:
  std::vector<size_t> ends;
  void clear() {
    TextShare::clear();
    ends.clear();
  }
};

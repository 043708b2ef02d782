// The one way work is shared among the processor's cores: a crew of
// threads that runs numbered jobs in rounds.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>
#include <csignal>
#include <vector>

#include "src/sys/memory.h"

// How many jobs a round is split into at most: the cores, up to 16.
inline unsigned worker_count() {
  // Asked once: the system reads a file of its own for it at each asking.
  static const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  return n;
}

// Jobs f(0) .. f(n - 1) run at once, each on a thread of the crew; the
// threads are started once and sleep between rounds. A round may also run
// while the calling thread does other work: start() it, then wait() for it.
// What a job throws (out of memory) reaches the caller in wait(); where no
// threads can be had, the jobs run one after another, on the calling thread
// (in the first round, those of the threads missing run on the thread that
// could not start them).
class WorkCrew {
 public:
  // The threads are started by the first round of more than one job, so
  // that small inputs cost no threads at all.
  explicit WorkCrew(unsigned n) : size_(std::clamp(n, 1u, kMaxThreads)) {}
  // Lets a running round end, then stops the threads; at the end of a
  // process whose run was its last work (memory.h) the sleeping threads
  // are left to the process's end instead of woken to be joined.
  ~WorkCrew() { stop_threads(run_is_last_work()); }
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  unsigned size() const { return size_; }

  // Starts f(0) .. f(n - 1) on the threads, n at most size(); f must last
  // until wait() returns, which must come before the next start(). Waking
  // the threads costs the caller some tens of microseconds; a caller with
  // work of its own to do meanwhile may wake just one, which wakes the
  // rest (they then start a little later).
  void start(unsigned n, const std::function<void(unsigned)>& f, bool relay = false) {
    if (n <= 1 && threads_.empty()) {
      if (n == 1) f(0);  // one job runs here, at once
      return;
    }
    if (failed_.load(std::memory_order_relaxed)) {
      stop_threads();  // those that came up, the round before
      for (unsigned t = 0; t < n; ++t) f(t);  // no threads to be had: one after another
      return;
    }
    if (n == 0) return;
    const uint32_t before = call_.load(std::memory_order_relaxed);
    job_ = &f;
    busy_.store(n, std::memory_order_relaxed);
    call_.store(next_call(n, relay), std::memory_order_release);
    if (threads_.empty()) {
      // The round is there before its threads: each runs its job as soon
      // as it is up, while the threads after it are still being started.
      start_threads(before, n);
      return;
    }
    if (relay) {
      call_.notify_one();
    } else {
      call_.notify_all();
    }
  }
  // What a job threw (out of memory) is thrown here.
  void wait() {
    wait_for_round();
    std::exception_ptr e;
    {
      std::lock_guard<std::mutex> lock(error_lock_);
      std::swap(e, error_);
    }
    if (e) std::rethrow_exception(e);
  }
  // One job runs here, at once: handed to a thread, it would cost the
  // caller a wake and a sleep for nothing.
  void run(unsigned n, const std::function<void(unsigned)>& f) {
    if (n == 1) return f(0);
    start(n, f);
    wait();
  }

 private:
  // A call holds the number of the round in its high bits, whether the
  // round is relayed in bit 8 and its jobs in the low byte, so that a
  // thread reads all three at once.
  static constexpr unsigned kMaxThreads = 255;
  static constexpr uint32_t kRelayed = 0x100;
  uint32_t next_call(unsigned jobs, bool relay) {
    round_ += 0x200;
    return round_ | (relay ? kRelayed : 0) | jobs;
  }

  // Starts the threads, the first round (of `jobs` jobs) given already:
  // each thread has seen the call `seen` before it. The calling thread
  // starts the first alone, which starts the others before its job, so
  // that the caller goes on at once (the writer of the Mozc text writes
  // while the threads are being started). Where not all the threads can
  // be started, the jobs of those missing run on the thread that failed
  // to start them, and the rounds after run on the calling thread one job
  // after another, the threads there stopped first (start()).
  // The threads take no signal: the interrupting ones reach the calling
  // thread alone, which holds them while a commit must not be cut.
  void start_threads(uint32_t seen, unsigned jobs) {
    sigset_t all, before;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, sig);  // a fault stays the thread's own
    pthread_sigmask(SIG_BLOCK, &all, &before);
    threads_.resize(size_);  // filled by the first thread; read here after a round's end
    try {
      threads_[0] = std::thread([this, seen, jobs] {
        start_the_rest(seen, jobs);
        serve(0, seen);
      });
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    } catch (const std::system_error&) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      threads_.clear();
      run_jobs_from(0, jobs);
      failed_.store(true, std::memory_order_relaxed);
    }
  }
  // On the first thread, before its job: the threads after it.
  void start_the_rest(uint32_t seen, unsigned jobs) {
    for (unsigned t = 1; t < size_; ++t) {
      try {
        threads_[t] = std::thread([this, t, seen] { serve(t, seen); });
      } catch (const std::system_error&) {
        run_jobs_from(t, jobs);
        failed_.store(true, std::memory_order_relaxed);  // seen by the caller after the round's end
        return;
      }
    }
  }
  // Jobs from .. jobs - 1 of the round, here, as their threads would.
  void run_jobs_from(unsigned from, unsigned jobs) {
    for (unsigned t = from; t < jobs; ++t) run_job(t);
  }
  // Job t of the round: what it throws is kept for wait(), and the round's
  // end told.
  void run_job(unsigned t) {
    try {
      (*job_)(t);
    } catch (...) {
      std::lock_guard<std::mutex> lock(error_lock_);
      if (!error_) error_ = std::current_exception();
    }
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
  }

  void wait_for_round() {
    for (uint32_t b; (b = busy_.load(std::memory_order_acquire)) != 0;) busy_.wait(b, std::memory_order_acquire);
  }

  // Lets a running round end first (what it threw stays for wait()).
  // Asleep, they may be left to the process's end instead.
  void stop_threads(bool leave_asleep = false) {
    if (threads_.empty()) return;
    wait_for_round();
    if (leave_asleep) {
      for (auto& th : threads_) {
        if (th.joinable()) th.detach();
      }
      threads_.clear();
      return;
    }
    quit_.store(true, std::memory_order_relaxed);
    call_.store(next_call(0, false), std::memory_order_release);
    call_.notify_all();
    for (auto& th : threads_) {
      if (th.joinable()) th.join();
    }
    threads_.clear();
    quit_.store(false, std::memory_order_relaxed);
  }

  void serve(unsigned t, uint32_t seen) {
    for (;;) {
      call_.wait(seen, std::memory_order_acquire);
      const uint32_t call = call_.load(std::memory_order_acquire);
      if (call == seen) continue;  // woken without a new round
      seen = call;
      if (quit_.load(std::memory_order_relaxed)) return;
      // The first thread to see a relayed round wakes the others. That the
      // round is relayed is read with the round itself: a flag of its own
      // could be taken by a thread late from the round before, which then
      // woke the others before the new round was there to see.
      if ((call & kRelayed) && relayed_.exchange(call, std::memory_order_relaxed) != call) call_.notify_all();
      if (t >= (call & 0xFF)) continue;
      run_job(t);
    }
  }

  unsigned size_;
  std::vector<std::thread> threads_;
  // Written by the calling thread before the call that the threads read.
  const std::function<void(unsigned)>* job_ = nullptr;
  uint32_t round_ = 0;
  std::atomic<bool> failed_{false};  // threads could not be had
  std::atomic<bool> quit_{false};
  std::atomic<uint32_t> relayed_{0};  // the last relayed round whose threads were woken
  alignas(64) std::atomic<uint32_t> call_{0};  // the round to run, as next_call() makes it
  alignas(64) std::atomic<uint32_t> busy_{0};  // jobs of the round not yet done
  std::mutex error_lock_;
  std::exception_ptr error_;
};

// The crew of the run: started by the first round that needs it and kept
// until the process ends, so that a run's many short rounds (the index
// check, the splitting of wnndict, the walks) start no threads of their
// own. Rounds are given from the main thread only, one at a time; a job
// never gives one.
inline WorkCrew& run_crew() {
  static WorkCrew crew(worker_count());
  return crew;
}

// Runs f(0) .. f(n - 1) at once on the run's crew, and waits for them; n is
// at most worker_count().
template <class F>
void run_in_parallel(unsigned n, F&& f) {
  run_crew().run(n, std::function<void(unsigned)>(std::forward<F>(f)));
}

// A second crew, for the main thread's own work while the run's crew is
// busy with a round started for it: the conversion of an output to UTF-8
// while a walk scans ahead. Rounds are given from the main thread only.
inline WorkCrew& helper_crew() {
  static WorkCrew crew(worker_count());
  return crew;
}

// One job on a thread of its own beside the calling thread's work (the copy
// of a file while the cores make another): join() waits for it and passes
// on what it threw; the job runs on the calling thread where no thread can
// be had. The thread takes no signal, as the crews' threads take none.
class BesideThread {
 public:
  template <class Job>
  explicit BesideThread(Job&& job) {
    auto run = [this, job = std::forward<Job>(job)]() mutable {
      try {
        job();
      } catch (...) {
        error_ = std::current_exception();
      }
    };
    sigset_t all, before;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      thread_ = std::thread(run);
    } catch (const std::system_error&) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      run();
      return;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~BesideThread() {
    if (thread_.joinable()) thread_.join();
  }
  BesideThread(const BesideThread&) = delete;
  BesideThread& operator=(const BesideThread&) = delete;
  void join() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  std::thread thread_;
  std::exception_ptr error_;
};

// Runs job(0) .. job(n - 1), any n, on a crew (the run's by default): each
// worker takes the next job not yet taken until none is left.
template <class Job>
void run_in_turn(size_t n, Job&& job, WorkCrew& crew = run_crew()) {
  std::atomic<size_t> next{0};
  crew.run(unsigned(std::min<size_t>(n, worker_count())), [&](unsigned) {
    for (size_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < n;) job(j);
  });
}

// Memory to go through (to map or let go of) below which the calling
// thread does it alone: the crew's threads take longer to start than it.
constexpr size_t kFewBytesForTheCrew = size_t(4) << 20;

// run_in_turn, or the jobs one after another on the calling thread when
// the work is `few`: too little to start the crew's threads for.
template <class Job>
void run_in_turn_unless_few(bool few, size_t n, Job&& job) {
  if (!few) return run_in_turn(n, std::forward<Job>(job));
  for (size_t j = 0; j < n; ++j) job(j);
}

// Splits a run of whole lines into parts that end at line ends, one for each
// of at most `workers` jobs and none much smaller than 64 KB.
inline std::vector<std::string_view> split_at_lines(std::string_view lines, unsigned workers) {
  const size_t n = std::min<size_t>(workers, lines.size() / 65536 + 1);
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t t = 1; t <= n && from < lines.size(); ++t) {
    size_t to = lines.size();
    if (t < n) {
      size_t nl = lines.find('\n', std::max(from, lines.size() / n * t));
      if (nl != lines.npos) to = nl + 1;
    }
    parts.push_back(lines.substr(from, to - from));
    from = to;
  }
  return parts;
}

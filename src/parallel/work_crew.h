// The one way work is shared among the processor's cores: a crew of
// threads that runs numbered jobs in rounds.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// How many jobs a round is split into at most: the cores, up to 16.
inline unsigned worker_count() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 16u);
}

// Jobs f(0) .. f(n - 1) run at once, each on a thread of the crew; the
// threads are started once and wait between rounds. A round may also run
// while the calling thread does other work: start() it, then wait() for it.
// What a job throws (out of memory) reaches the caller in wait(); where no
// threads can be had, the jobs run on the calling thread one after another.
class WorkCrew {
 public:
  // The threads are started by the first round of more than one job, so
  // that small inputs cost no threads at all.
  explicit WorkCrew(unsigned n) : size_(std::max(n, 1u)) {}
  // Lets a running round end, then stops the threads.
  ~WorkCrew() { stop_threads(); }
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  unsigned size() const { return size_; }

  // Starts f(0) .. f(n - 1) on the threads, n at most size(); f must last
  // until wait() returns.
  void start(unsigned n, const std::function<void(unsigned)>& f) {
    if (n <= 1 && threads_.empty()) {
      if (n == 1) f(0);  // one job runs here, at once
      return;
    }
    if (threads_.empty() && !start_threads()) {
      for (unsigned t = 0; t < n; ++t) f(t);  // no threads to be had: one after another
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &f;
      jobs_ = n;
      busy_ = n;
      ++round_;
    }
    go_.notify_all();
  }
  // What a job threw (out of memory) is thrown here.
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return busy_ == 0; });
    if (error_) {
      std::exception_ptr e = error_;
      error_ = nullptr;
      std::rethrow_exception(e);
    }
  }
  void run(unsigned n, const std::function<void(unsigned)>& f) {
    start(n, f);
    wait();
  }

 private:
  // False when not all the threads could be started; then none runs.
  bool start_threads() {
    if (failed_) return false;
    try {
      for (unsigned t = 0; t < size_; ++t) threads_.emplace_back([this, t] { serve(t); });
      return true;
    } catch (const std::system_error&) {
      stop_threads();
      failed_ = true;
      return false;
    }
  }

  void stop_threads() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    go_.notify_all();
    for (auto& th : threads_) th.join();
    threads_.clear();
    quit_ = false;
  }

  void serve(unsigned t) {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      go_.wait(lock, [&] { return round_ != seen || (quit_ && busy_ == 0); });
      if (round_ == seen) return;  // quitting, no round left to run
      seen = round_;
      if (t >= jobs_) continue;
      const std::function<void(unsigned)>* f = job_;
      lock.unlock();
      std::exception_ptr thrown;
      try {
        (*f)(t);
      } catch (...) {
        thrown = std::current_exception();
      }
      lock.lock();
      if (thrown && !error_) error_ = thrown;
      if (--busy_ == 0) {
        done_.notify_all();
        if (quit_) go_.notify_all();
      }
    }
  }

  unsigned size_;
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable go_, done_;
  const std::function<void(unsigned)>* job_ = nullptr;
  unsigned jobs_ = 0, busy_ = 0;
  unsigned long round_ = 0;
  bool quit_ = false;
  bool failed_ = false;  // threads could not be had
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

// Work shared among the processor's cores: a fixed number of workers, each
// given its own share by number.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

inline unsigned Workers() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 16u);
}

// Runs f(0) .. f(n - 1) at once, f(0) on the calling thread. What a worker
// throws (out of memory) is thrown here after all have ended; where no
// more threads can be had, the rest run here one after another.
template <class F>
void Parallel(unsigned n, F&& f) {
  std::vector<std::thread> pool;
  std::mutex m;
  std::exception_ptr error;
  auto guarded = [&](unsigned t) {
    try {
      f(t);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m);
      if (!error) error = std::current_exception();
    }
  };
  unsigned t = 1;
  try {
    for (; t < n; ++t) pool.emplace_back(guarded, t);
  } catch (const std::system_error&) {
    for (; t < n; ++t) guarded(t);
  }
  guarded(0u);
  for (auto& th : pool) th.join();
  if (error) std::rethrow_exception(error);
}

// The same for work done in many short rounds: the threads are started
// once and wait between rounds, instead of being started for every round.
// A round may also run while the calling thread does other work: start()
// it, then wait() for it.
class Crew {
 public:
  // The threads are started by the first round of more than one job, so
  // that small inputs cost no threads at all.
  explicit Crew(unsigned n) : size_(std::max(n, 1u)) {}
  // Lets a running round end, then stops the threads.
  ~Crew() { StopThreads(); }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  unsigned size() const { return size_; }

  // Starts f(0) .. f(n - 1) on the threads, n at most size(); f must last
  // until wait() returns.
  void start(unsigned n, const std::function<void(unsigned)>& f) {
    if (n <= 1 && threads_.empty()) {
      if (n == 1) f(0);  // one job runs here, at once
      return;
    }
    if (threads_.empty() && !StartThreads()) {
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
  bool StartThreads() {
    if (failed_) return false;
    try {
      for (unsigned t = 0; t < size_; ++t) threads_.emplace_back([this, t] { Serve(t); });
      return true;
    } catch (const std::system_error&) {
      StopThreads();
      failed_ = true;
      return false;
    }
  }

  void StopThreads() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    go_.notify_all();
    for (auto& th : threads_) th.join();
    threads_.clear();
    quit_ = false;
  }

  void Serve(unsigned t) {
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

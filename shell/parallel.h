// Work shared among the processor's cores: a fixed number of workers, each
// given its own share by number.
#pragma once
#include <algorithm>
#include <thread>
#include <vector>

inline unsigned Workers() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 16u);
}

// Runs f(0) .. f(n - 1) at once, f(0) on the calling thread.
template <class F>
void Parallel(unsigned n, F&& f) {
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < n; ++t) pool.emplace_back(f, t);
  f(0u);
  for (auto& th : pool) th.join();
}

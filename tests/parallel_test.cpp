// Work shared among threads: every job runs once a round, and what a job
// throws reaches the caller.
#include <atomic>
#include <new>
#include <stdexcept>

#include "helpers.h"
#include "shell/parallel.h"

namespace {

TEST(Crew, EveryJobRunsOnceARound) {
  Crew crew(6);
  for (unsigned n : {0u, 1u, 2u, 6u, 1u, 6u}) {
    std::vector<std::atomic<int>> ran(6);
    crew.run(n, [&](unsigned t) { ++ran[t]; });
    for (unsigned t = 0; t < 6; ++t) EXPECT_EQ(ran[t].load(), t < n ? 1 : 0) << n << " jobs, job " << t;
  }
}

TEST(Crew, RoundRunsWhileTheCallerWorks) {
  Crew crew(4);
  std::atomic<int> done{0};
  const std::function<void(unsigned)> job = [&](unsigned) { ++done; };
  crew.start(4, job);
  crew.wait();
  EXPECT_EQ(done.load(), 4);
}

TEST(Crew, WhatAJobThrowsReachesTheCaller) {
  Crew crew(4);
  EXPECT_THROW(crew.run(4, [](unsigned t) {
    if (t == 2) throw std::bad_alloc();
  }),
               std::bad_alloc);
  // The crew goes on working after it.
  std::atomic<int> done{0};
  crew.run(4, [&](unsigned) { ++done; });
  EXPECT_EQ(done.load(), 4);
}

TEST(Parallel, WhatAWorkerThrowsReachesTheCaller) {
  std::atomic<int> done{0};
  EXPECT_THROW(Parallel(5,
                        [&](unsigned t) {
                          ++done;
                          if (t == 4) throw std::runtime_error("x");
                        }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 5);
}

}  // namespace

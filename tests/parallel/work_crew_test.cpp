// Work shared among threads: every job runs once a round, a started round
// runs while the caller works, and what a job throws reaches the caller.
#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

#include "helpers.h"
#include "src/parallel/work_crew.h"

namespace {

TEST(WorkCrew, EveryJobRunsOnceARound) {
  WorkCrew crew(6);
  for (unsigned n : {0u, 1u, 2u, 6u, 1u, 6u}) {
    std::vector<std::atomic<int>> ran(6);
    crew.run(n, [&](unsigned t) { ++ran[t]; });
    for (unsigned t = 0; t < 6; ++t) EXPECT_EQ(ran[t].load(), t < n ? 1 : 0) << n << " jobs, job " << t;
  }
}

// The jobs of a started round wait for a signal that the calling thread
// gives only after start() has returned: the round cannot finish unless it
// runs beside the caller, whatever the timing.
TEST(WorkCrew, StartedRoundRunsWhileTheCallerWorks) {
  WorkCrew crew(4);
  std::atomic<bool> go{false};
  std::atomic<int> done{0};
  const std::function<void(unsigned)> job = [&](unsigned) {
    while (!go.load()) std::this_thread::yield();
    ++done;
  };
  crew.start(4, job);
  EXPECT_EQ(done.load(), 0) << "no job can end before the caller says go";
  go = true;
  crew.wait();
  EXPECT_EQ(done.load(), 4);
}

// Many short rounds one after another, of every size, the threads woken by
// the caller or by one of them: no round is lost, run twice or left
// waiting for a thread.
TEST(WorkCrew, ManyRoundsWokenEitherWay) {
  WorkCrew crew(7);
  std::vector<std::atomic<int>> ran(7);
  std::vector<int> want(7, 0);
  for (int round = 0; round < 3000; ++round) {
    const unsigned n = unsigned(round * 5 % 8);  // 0 .. 7
    const std::function<void(unsigned)> job = [&](unsigned t) { ++ran[t]; };
    crew.start(n, job, round % 3 == 0);
    crew.wait();
    for (unsigned t = 0; t < n; ++t) ++want[t];
  }
  for (unsigned t = 0; t < 7; ++t) EXPECT_EQ(ran[t].load(), want[t]) << "job " << t;
}

TEST(WorkCrew, WhatAJobThrowsReachesTheCaller) {
  WorkCrew crew(4);
  EXPECT_THROW(crew.run(4,
                        [](unsigned t) {
                          if (t == 2) throw std::bad_alloc();
                        }),
               std::bad_alloc);
  // The crew goes on working after it.
  std::atomic<int> done{0};
  crew.run(4, [&](unsigned) { ++done; });
  EXPECT_EQ(done.load(), 4);
}

TEST(RunInParallel, EveryJobRunsAndWhatOneThrowsReachesTheCaller) {
  std::atomic<int> done{0};
  EXPECT_THROW(run_in_parallel(5,
                               [&](unsigned t) {
                                 ++done;
                                 if (t == 4) throw std::runtime_error("x");
                               }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 5);
}

TEST(SplitAtLines, PartsEndAtLineEndsAndCoverTheText) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + "\n";
  for (unsigned workers : {1u, 3u, 16u}) {
    const auto parts = split_at_lines(text, workers);
    ASSERT_LE(parts.size(), workers);
    std::string joined;
    for (std::string_view p : parts) {
      ASSERT_FALSE(p.empty());
      EXPECT_EQ(p.back(), '\n');
      joined += p;
    }
    EXPECT_EQ(joined, text) << workers;
  }
}

}  // namespace

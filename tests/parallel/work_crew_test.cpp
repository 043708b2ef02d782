// Work shared among threads: every job runs once a round, a started round
// runs while the caller works, and what a job throws reaches the caller.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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

// The first round is given before the threads are started, so each runs
// its job as soon as it is up. Where only some threads can be had (their
// stacks do not fit in the memory allowed), the jobs of those missing run
// on the calling thread, what a job threw still reaches wait(), and the
// rounds after run there: every job once, and no wait for a thread that
// never came. Tried in a child process, whose memory is limited.
TEST(WorkCrew, JobsOfThreadsThatCannotBeStartedRunOnTheCaller) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      if (fscanf(f, "%ld", &pages) != 1) pages = 0;
      fclose(f);
    }
    // Room for about two threads' stacks (8 MB each) beyond what is mapped.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(20) << 20);
    const rlimit r{limit, limit};
    if (pages == 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(3);
    WorkCrew crew(8);
    std::vector<std::atomic<int>> ran(8);
    try {
      crew.run(8, [&](unsigned t) {
        ++ran[t];
        if (t == 7) throw std::runtime_error("job 7");
      });
      _exit(4);  // the throw was lost
    } catch (const std::runtime_error&) {
    }
    crew.run(8, [&](unsigned t) { ++ran[t]; });
    for (auto& n : ran) {
      if (n.load() != 2) _exit(5);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit set, 4: the throw lost, 5: a job run other than twice";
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

// The async runtime: workers, the blocking pool and shutdown.
#include <gtest/gtest.h>

#include <fw/runtime.hpp>

#include <atomic>
#include <latch>
#include <stdexcept>

namespace {

TEST(Runtime, SpawnRunsTasksAndSurvivesOnesThatThrow) {
  fw::Runtime rt(2, 4);
  std::latch done(3);
  std::atomic<int> ran{0};
  rt.spawn([] { throw std::runtime_error("boom"); });
  for (int i = 0; i < 3; ++i)
    rt.spawn([&] {
      ++ran;
      done.count_down();
    });
  done.wait();
  EXPECT_EQ(ran, 3);
}

TEST(Runtime, BlockingPoolRunsJobsConcurrentlyAndCarriesResultsAndExceptions) {
  fw::Runtime rt(1, 16);
  // Eight jobs that only finish together need eight threads at once.
  std::latch all(8);
  std::vector<std::future<int>> jobs;
  for (int i = 0; i < 8; ++i)
    jobs.push_back(rt.spawn_blocking([&all, i] {
      all.arrive_and_wait();
      return i * i;
    }));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(jobs[i].get(), i * i);

  auto failing = rt.spawn_blocking([]() -> int { throw std::runtime_error("no vault"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(Runtime, ShutdownFinishesQueuedWorkAndRefusesNewWork) {
  fw::Runtime rt(1, 1);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) rt.spawn([&] { ++ran; });
  rt.shutdown();
  EXPECT_EQ(ran, 5);
  auto late = rt.spawn_blocking([] { return 1; });
  EXPECT_THROW(late.get(), std::future_error);
}

}  // namespace

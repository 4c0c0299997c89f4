// The async runtime: workers, the blocking pool and shutdown.
#include <gtest/gtest.h>

#include <fw/runtime.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Runtime, SpawnRunsTasksAndSurvivesOnesThatThrow) {
  fw::Runtime rt(2, 4);
  std::latch done(3);
  std::atomic<int> ran{0};
  // Queued first, so the tasks after it run on a pool that has already been handed a throwing one.
  // An exception that left a worker thread's function would end the whole process.
  rt.spawn([] { throw std::runtime_error("boom"); });
  for (int i = 0; i < 3; ++i)
    rt.spawn([&] {
      // Counted before the latch, so that once wait() returns all three increments are visible.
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
  // Read by index and not by completion, so each future must carry its own job's result: job 3 has
  // to give 9 whichever job finished first.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(jobs[i].get(), i * i);

  auto failing = rt.spawn_blocking([]() -> int { throw std::runtime_error("no vault"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

// A task that hands blocking jobs on keeps its worker free: with one worker,
// a later task runs while every job still waits.
TEST(Runtime, BlockingJobsAnswerOnThePoolWhileTheWorkerMovesOn) {
  fw::Runtime rt(1, 4);
  std::promise<void> release;
  // Shared, because three jobs wait for the same release; each lambda holds its own copy of the
  // future.
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::string> outcomes;
  std::latch answered(3);
  // Turns an outcome into text. get() rethrows what the job threw, so a failure arrives here as
  // its message. Jobs can finish at the same time on different pool threads, hence the mutex
  // around the vector.
  const auto record = [&](std::future<int> outcome) {
    std::string text;
    try {
      text = std::to_string(outcome.get());
    } catch (const std::exception& e) {
      text = e.what();
    }
    std::lock_guard lock(mutex);
    outcomes.push_back(text);
    answered.count_down();
  };
  rt.spawn([&] {
    for (int i = 1; i <= 2; ++i)
      rt.spawn_blocking_then([released, i] { released.wait(); return i; }, record);
    rt.spawn_blocking_then([released]() -> int { released.wait(); throw std::runtime_error("no vault"); }, record);
  });
  std::promise<void> next_task_ran;
  rt.spawn([&] { next_task_ran.set_value(); });
  // The jobs are released only after this line, so a worker stuck waiting for them could not run
  // the second task, and the wait would time out instead of hanging the test.
  EXPECT_EQ(next_task_ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  release.set_value();
  answered.wait();
  // The jobs finish in no fixed order, so the outcomes are sorted before the comparison.
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"1", "2", "no vault"}));

  rt.shutdown();
  bool broken = false;
  // The callback gets a future without a result, and it runs before this call returns; that is why
  // a plain bool on the stack is enough.
  rt.spawn_blocking_then([] { return 1; }, [&](std::future<int> outcome) {
    EXPECT_THROW(outcome.get(), std::future_error);
    broken = true;
  });
  EXPECT_TRUE(broken) << "a stopped pool answers at once";
}

TEST(Runtime, ShutdownFinishesQueuedWorkAndRefusesNewWork) {
  fw::Runtime rt(1, 1);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) rt.spawn([&] { ++ran; });
  rt.shutdown();
  // With a single worker some of the five tasks may still be queued when shutdown is called; it
  // returns only after they have run.
  EXPECT_EQ(ran, 5);
  auto late = rt.spawn_blocking([] { return 1; });
  // Late work is not refused by an exception from spawn_blocking itself; the caller learns of it
  // from the returned future.
  EXPECT_THROW(late.get(), std::future_error);
}

}  // namespace

#pragma once
// A pool of threads that grows on demand up to a limit.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fw::detail {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned max_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // False once the pool has stopped.
  bool post(std::function<void()> job);
  // Runs what is queued, then joins every thread.
  void shutdown();

 private:
  void work();
  const unsigned max_threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;
  bool stopping_ = false;
};

}  // namespace fw::detail

#include <cstdio>
#include <exception>

#include "fw/runtime.hpp"
#include "thread_pool.hpp"

namespace fw {
namespace detail {

ThreadPool::ThreadPool(unsigned max_threads) : max_threads_(max_threads ? max_threads : 1) {}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(std::move(job));
  if (idle_ < queue_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { work(); });
  else cv_.notify_one();
  return true;
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // release what the job held before taking the lock again
    lock.lock();
  }
}

void ThreadPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  cv_.notify_all();
  for (auto& t : threads) {
    // A job that shuts down its own runtime must not join itself.
    if (t.get_id() == std::this_thread::get_id()) t.detach();
    else t.join();
  }
}

}  // namespace detail

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : workers_(std::make_unique<detail::ThreadPool>(workers)),
      blocking_(std::make_unique<detail::ThreadPool>(blocking_threads)) {}

Runtime::~Runtime() { shutdown(); }

namespace {

// A job that throws is logged and dropped; it never ends a pool thread.
std::function<void()> guarded(std::function<void()> job) {
  return [job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[fw] task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "[fw] task failed with an unknown exception\n");
    }
  };
}

}  // namespace

void Runtime::spawn(std::function<void()> task) { workers_->post(guarded(std::move(task))); }

bool Runtime::post_blocking(std::function<void()> job) {
  // A stopped pool drops the job; its packaged_task then reports a broken
  // promise to the waiter instead of leaving it blocked.
  return blocking_->post(guarded(std::move(job)));
}

void Runtime::shutdown() {
  workers_->shutdown();
  blocking_->shutdown();
}

}  // namespace fw

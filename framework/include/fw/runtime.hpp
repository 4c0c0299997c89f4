#pragma once
// The async runtime: worker threads for command tasks, and a separate pool
// for blocking work (locks, HTTPS, the secret store).
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace fw {

namespace detail {
class ThreadPool;
}

class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Fire and forget on a worker. A task that throws is logged and dropped.
  void spawn(std::function<void()> task);

  // Runs `fn` on the blocking pool. An exception thrown by `fn` reaches the
  // waiter through the future (get() rethrows), never the process.
  template <class F>
  auto spawn_blocking(F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    post_blocking([task] { (*task)(); });
    return future;
  }

  // Stops taking work and joins the threads (called when the app ends).
  void shutdown();

 private:
  void post_blocking(std::function<void()> job);
  std::unique_ptr<detail::ThreadPool> workers_;
  std::unique_ptr<detail::ThreadPool> blocking_;
};

}  // namespace fw

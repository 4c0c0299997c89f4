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
  // waiter through the future (get() rethrows), never the process. A worker
  // must not wait for it: use spawn_blocking_then there.
  template <class F>
  auto spawn_blocking(F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    post_blocking([task] { (*task)(); });
    return future;
  }

  // Runs `fn` on the blocking pool and then `then` on the same thread with
  // its outcome as a ready future (get() gives the value or rethrows), so no
  // thread waits in between. When the pool has stopped, `fn` never runs and
  // `then` gets a broken promise at once, on the calling thread.
  template <class F, class Then>
  void spawn_blocking_then(F fn, Then then) {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto outcome = std::make_shared<std::future<R>>(task->get_future());
    auto next = std::make_shared<Then>(std::move(then));
    if (post_blocking([task, outcome, next] {
          (*task)();
          (*next)(std::move(*outcome));
        })) {
      return;
    }
    task.reset();  // the only owner left: dropping it breaks the promise
    (*next)(std::move(*outcome));
  }

  // Stops taking work and joins the threads (called when the app ends).
  void shutdown();

 private:
  // False when the pool has stopped and dropped the job.
  bool post_blocking(std::function<void()> job);
  std::unique_ptr<detail::ThreadPool> workers_;
  std::unique_ptr<detail::ThreadPool> blocking_;
};

}  // namespace fw

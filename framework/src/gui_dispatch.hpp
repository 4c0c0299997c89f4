#pragma once
// Carries work to the GUI thread. Called on the GUI thread while the loop
// runs, work runs at once; elsewhere it is queued on the default main
// context and the caller waits. Every waiting request is failed when the
// loop ends, so no caller is ever left hanging.
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fw/result.hpp"

namespace fw::detail {

class GuiDispatcher {
 public:
  using Done = std::function<void(Status)>;

  // The GUI thread marks the start and the end of its event loop.
  void begin();
  void end();

  bool on_gui_thread() const;
  bool running() const;

  // Runs `start` on the GUI thread; `start` calls its Done exactly once,
  // possibly later (for asynchronous native operations). Waits for Done.
  Status run(std::function<void(Done)> start);

  // Synchronous work on the GUI thread with a result.
  template <class T>
  Result<T> call(std::function<Result<T>()> fn) {
    auto out = std::make_shared<std::optional<Result<T>>>();
    auto status = run([fn = std::move(fn), out](Done done) {
      *out = fn();
      done({});
    });
    if (!status) return fail(status.error());
    return std::move(**out);
  }
  Status call_status(std::function<Status()> fn) {
    return run([fn = std::move(fn)](Done done) { done(fn()); });
  }

  // Fire and forget: runs on the GUI thread (now, when already there).
  // Nothing runs it once the process stops iterating the main context.
  void post(std::function<void()> fn);

 private:
  struct Request;
  mutable std::mutex mutex_;
  bool running_ = false;
  std::thread::id gui_thread_;
  std::list<std::shared_ptr<Request>> pending_;
};

inline constexpr const char* kLoopGone = "the event loop is not running";

}  // namespace fw::detail

#include "gui_dispatch.hpp"

#include <glib.h>

namespace fw::detail {

struct GuiDispatcher::Request {
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  bool started = false;
  Status result;

  // First finish wins; later ones (a late native callback after the loop
  // ended) are ignored.
  void finish(Status s) {
    {
      std::lock_guard lock(mutex);
      if (finished) return;
      finished = true;
      result = std::move(s);
    }
    cv.notify_all();
  }
};

namespace {

struct Posted {
  std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
  static_cast<Posted*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

// Attaches an idle source to the default context. Unlike
// g_main_context_invoke, this never runs the function on the calling thread,
// even when the GUI thread does not own the context at this moment.
void queue_on_default_context(std::function<void()> fn) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new Posted{std::move(fn)}, free_posted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace

void GuiDispatcher::begin() {
  std::lock_guard lock(mutex_);
  running_ = true;
  gui_thread_ = std::this_thread::get_id();
}

void GuiDispatcher::end() {
  std::list<std::shared_ptr<Request>> orphans;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    orphans.swap(pending_);
  }
  for (auto& r : orphans) r->finish(fail(kLoopGone));
}

bool GuiDispatcher::on_gui_thread() const {
  std::lock_guard lock(mutex_);
  return gui_thread_ == std::this_thread::get_id();
}

bool GuiDispatcher::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

Status GuiDispatcher::run(std::function<void(Done)> start) {
  auto request = std::make_shared<Request>();
  bool here = false;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return fail(kLoopGone);
    here = gui_thread_ == std::this_thread::get_id();
    if (!here) pending_.push_back(request);
  }

  if (here) {
    request->started = true;
    start([request](Status s) { request->finish(std::move(s)); });
    // An asynchronous native operation answers from the loop: keep the GUI
    // responsive until it does.
    for (;;) {
      {
        std::lock_guard lock(request->mutex);
        if (request->finished) break;
      }
      g_main_context_iteration(nullptr, TRUE);
    }
    return request->result;
  }

  queue_on_default_context([request, start = std::move(start)] {
    {
      std::lock_guard lock(request->mutex);
      // Failed already: the loop that was asked has ended.
      if (request->finished) return;
      request->started = true;
    }
    start([request](Status s) { request->finish(std::move(s)); });
  });

  std::unique_lock lock(request->mutex);
  request->cv.wait(lock, [&] { return request->finished; });
  Status result = request->result;
  lock.unlock();

  std::lock_guard registry(mutex_);
  pending_.remove(request);
  return result;
}

void GuiDispatcher::post(std::function<void()> fn) {
  bool here = false;
  {
    std::lock_guard lock(mutex_);
    here = gui_thread_ == std::this_thread::get_id();
  }
  if (here) {
    fn();
    return;
  }
  queue_on_default_context(std::move(fn));
}

}  // namespace fw::detail

/*
 * Runs a real fw application inside a test: the event loop holds the calling thread while a second
 * thread drives the test. Harness puts a command handler, a watchdog timer and an optional driver
 * around one run, while run_all_tests_in_app runs the whole gtest suite from its driver. Reports
 * hands JSON from the page's "report" command to a thread waiting in next(). Both runners join
 * their driver once the loop has returned, so no driver outlives the call.
 */
#include "support/app_harness.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace support {

void Reports::push(Json value) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(value));
  }
  // Notified after the lock is released, so a woken waiter can take the mutex at once.
  cv_.notify_all();
}

std::optional<Json> Reports::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate returns an item pushed before the wait began without sleeping, and ignores
  // spurious wakeups. nullopt means the queue was still empty at the timeout.
  if (!cv_.wait_for(lock, timeout, [&] { return !items_.empty(); })) return std::nullopt;
  Json v = std::move(items_.front());
  items_.pop_front();
  return v;
}

Harness::Harness() {
  context.identifier = "test.fw";
  context.access = [](const fw::AccessRequest&) { return true; };
}

fw::Result<int> Harness::run(std::function<fw::Status(fw::AppHandle&)> setup,
                             std::function<void(fw::AppHandle)> driver) {
  std::thread driver_thread;
  guint watchdog = 0;
  auto result = fw::Builder(context)
                    .invoke_handler([this](fw::CommandCall call) {
                      // The test's own handler looks first and claims a call by returning true, so
                      // it can even replace "report".
                      if (handler && handler(call)) return true;
                      if (call.command() != "report") return false;
                      reports.push(std::get<Json>(call.payload()));
                      call.resolve(nullptr);
                      return true;
                    })
                    .setup([&](fw::AppHandle& app) -> fw::Status {
                      // The timer outlives this callback, so it gets a heap copy of the handle.
                      // The destroy notify deletes that copy whether the timer fires or is
                      // destroyed early.
                      auto* copy = new fw::AppHandle(app);
                      watchdog = g_timeout_add_seconds_full(
                          G_PRIORITY_DEFAULT, 60,
                          [](gpointer data) {
                            static_cast<fw::AppHandle*>(data)->exit(kWatchdogCode);
                            return G_SOURCE_REMOVE;
                          },
                          copy, [](gpointer data) { delete static_cast<fw::AppHandle*>(data); });
                      auto status = setup ? setup(app) : fw::Status{};
                      // A failed setup starts no driver, which is why the join below asks
                      // joinable() first.
                      if (status && driver) driver_thread = std::thread(driver, app);
                      return status;
                    })
                    .run_return();
  if (watchdog) {
    // A timer that has fired is already gone, so its id is looked up before it is destroyed.
    if (GSource* s = g_main_context_find_source_by_id(nullptr, watchdog)) g_source_destroy(s);
  }
  if (driver_thread.joinable()) driver_thread.join();
  return result;
}

int run_all_tests_in_app(fw::Context context, fw::CommandHandler handler,
                         std::function<fw::Status(fw::AppHandle&)> setup, std::function<bool()> ready) {
  // Failure is the default: the code stays 1 unless the first page loads and RUN_ALL_TESTS
  // replaces it.
  int code = 1;
  std::thread driver;
  auto ran = fw::Builder(std::move(context))
                 .invoke_handler(std::move(handler))
                 .setup([&](fw::AppHandle& app) -> fw::Status {
                   if (auto built = setup(app); !built) return built;
                   // The references stay valid because this function joins the thread before it
                   // returns; the handle is copied.
                   driver = std::thread([&code, &ready, app] {
                     if (!ready()) std::fprintf(stderr, "the test application's first page did not load\n");
                     else code = RUN_ALL_TESTS();
                     (void)app.exit(code);
                   });
                   return {};
                 })
                 .run_return();
  // The join also makes the driver's write to code visible before it is read below.
  if (driver.joinable()) driver.join();
  if (!ran) {
    std::fprintf(stderr, "the test application failed: %s\n", ran.error().c_str());
    return 1;
  }
  return code;
}

fw::WindowConfig window_at(std::string label, std::string url, std::vector<std::string> scripts) {
  fw::WindowConfig config;
  config.label = std::move(label);
  config.url = fw::WebviewUrl::external(std::move(url));
  config.title = "test";
  config.inner_size = {640, 480};
  config.init_scripts = std::move(scripts);
  return config;
}

}  // namespace support

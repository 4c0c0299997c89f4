// Application lifecycle: setup hook, exit codes, last window, state, and
// several applications one after another in one process.
#include <gtest/gtest.h>

#include <atomic>

#include "support/app_harness.hpp"
#include "support/page_server.hpp"

namespace {

using namespace support;

// The three rounds share one process, so a run that left something behind to block the next
// application would fail in the second or third round.
TEST(App, SetupRunsOnceOnTheGuiThreadBeforeAnyWindowAndExitCodeEndsTheRun) {
  for (int code : {7, 0, 42}) {  // one process, one application after another
    Harness h;
    int setup_calls = 0;
    // Starts at a value the hook has to overwrite. Starting at 0, the check below would pass even
    // if the hook had not run.
    std::size_t windows_at_setup = 99;
    // The thread that calls run is the one expected to be the GUI thread, so its id is taken
    // before the call.
    const auto gui_thread = std::this_thread::get_id();
    bool setup_on_gui_thread = false;
    auto result = h.run(
        [&](fw::AppHandle& app) {
          ++setup_calls;
          windows_at_setup = app.windows().size();
          setup_on_gui_thread = std::this_thread::get_id() == gui_thread;
          return fw::Status{};
        },
        [code](fw::AppHandle app) { EXPECT_TRUE(app.exit(code)); });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, code);
    EXPECT_EQ(setup_calls, 1);
    EXPECT_EQ(windows_at_setup, 0u);
    EXPECT_TRUE(setup_on_gui_thread);
  }
}

// A hook's error does not become an exit code: run returns it as its own error, with a fixed text
// in front of the hook's message.
TEST(App, FailingSetupHookIsReportedWithTheFrameworksMessage) {
  Harness h;
  auto result = h.run([](fw::AppHandle&) -> fw::Status { return fw::fail("no main window"); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error while running setup hook: no main window");
}

TEST(App, ClosingTheLastWindowEndsWithZeroAndLaterRequestsFailPromptly) {
  PageServer server;
  server.page("/", "<p>one</p>");
  Harness h;
  std::optional<fw::Window> kept;
  std::atomic<bool> destroyed_hook{false};
  std::chrono::steady_clock::duration after_close{};
  std::string after_close_error;
  auto result = h.run(
      [&](fw::AppHandle& app) -> fw::Status {
        auto a = app.build_window(window_at("a", server.url("/")));
        auto b = app.build_window(window_at("b", server.url("/")));
        if (!a || !b) return fw::fail(a ? b.error() : a.error());
        a->on_window_event([&](const fw::WindowEvent& e) {
          if (e.kind == fw::WindowEvent::Kind::Destroyed) destroyed_hook = true;
        });
        // Label "a" is in use by an open window, so a second window with it is refused; the count
        // of 1 after the close also relies on this.
        auto dup = app.build_window(window_at("a", server.url("/")));
        EXPECT_FALSE(dup);
        // Copies the handle out of the run, to be used once the loop has ended.
        kept = *a;
        return {};
      },
      [&](fw::AppHandle app) {
        auto a = app.get_window("a");
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->close());
        // The close has taken effect by the time it returns: with no wait between, the label is
        // gone and the count falls from 2 to 1.
        EXPECT_FALSE(app.get_window("a"));
        EXPECT_EQ(app.windows().size(), 1u);
        // Times one request to the closed window. The limit of one second below catches a request
        // that waits for an answer before it fails.
        auto start = std::chrono::steady_clock::now();
        auto url = a->url();
        after_close = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(url);
        after_close_error = url.error();
        // The other window still answers; closing it ends the application.
        EXPECT_TRUE(app.get_window("b")->url());
        // Nothing here calls exit, so the 0 checked below comes from closing the last window.
        EXPECT_TRUE(app.get_window("b")->close());
      });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 0);
  EXPECT_TRUE(destroyed_hook);
  EXPECT_LT(after_close, 1s);
  EXPECT_EQ(after_close_error, "window `a` is closed");

  // The loop has ended: handles fail at once instead of waiting.
  ASSERT_TRUE(kept);
  // The same closed window gave "window `a` is closed" while the loop ran; now the ended loop is
  // reported instead.
  auto late = kept->navigate(server.url("/"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the event loop is not running");
}

TEST(App, RequestsWaitingOnTheGuiThreadFailWhenTheLoopEnds) {
  Harness h;
  std::atomic<int> started{0}, failed{0};
  std::vector<std::thread> waiters;
  auto result = h.run([&](fw::AppHandle& app) {
    // The GUI thread is busy here, so these requests queue behind the
    // setup hook, which then ends the loop: every one must fail, none hang.
    for (int i = 0; i < 4; ++i)
      waiters.emplace_back([app, &started, &failed] {
        // Counted before the emit, so a count of 4 tells that the threads are running, not that
        // their requests are queued. A request made after the loop has ended has to fail too, so
        // either order gives 4 failures.
        ++started;
        if (!app.emit("tick", nullptr)) ++failed;
      });
    while (started < 4) std::this_thread::yield();
    return app.exit(5);
  });
  // Joining comes before failed is read, and a request that hung would stop the test here.
  for (auto& t : waiters) t.join();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 5);
  EXPECT_EQ(failed.load(), 4);
}

TEST(App, ManagedStateByTypeFirstRegistrationWins) {
  struct Counter {
    int value;
  };
  Harness h;
  int seen = 0;
  bool second = true;
  auto result = h.run([&](fw::AppHandle& app) {
    EXPECT_EQ(app.state<Counter>(), nullptr);
    EXPECT_TRUE(app.manage(std::make_shared<Counter>(Counter{1})));
    // A second object of the same type is turned down with false and the first stays in place, so
    // seen is 1 and not 2.
    second = app.manage(std::make_shared<Counter>(Counter{2}));
    seen = app.state<Counter>()->value;
    return app.exit(0);
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(second);
  EXPECT_EQ(seen, 1);
}

}  // namespace

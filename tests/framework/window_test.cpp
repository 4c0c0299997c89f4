// The thread-safe window handle used from a thread other than the GUI thread.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <atomic>

#include "support/app_harness.hpp"
#include "support/page_server.hpp"
#include "support/tls_server.hpp"

namespace {

using namespace support;

TEST(WindowHandle, NavigateClearDataAndAddressFromAnotherThread) {
  PageServer server;
  server.page("/first", kReport + R"(<script>
    document.cookie = 'k=v; max-age=3600';
    report({page: 'first', cookie: document.cookie});
  </script>)");
  server.page("/second", kReport + R"(<script>
    report({page: 'second', cookie: document.cookie});
  </script>)");

  Harness h;
  // The event loop runs on the thread that calls run(), so this id stands for the GUI thread in
  // the checks below.
  const auto gui_thread = std::this_thread::get_id();
  // The event callback sets the flag on the GUI thread and the driver waits for it on its own
  // thread, so both go through this mutex.
  std::mutex focus_mutex;
  std::condition_variable focus_cv;
  bool focused = false;
  auto result = h.run(
      [&](fw::AppHandle& app) -> fw::Status {
        auto w = app.build_window(window_at("main", server.url("/first")));
        if (!w) return fw::fail(w.error());
        w->on_window_event([&](const fw::WindowEvent& e) {
          EXPECT_EQ(std::this_thread::get_id(), gui_thread);
          if (e.kind != fw::WindowEvent::Kind::Focused || !e.focused) return;
          std::lock_guard lock(focus_mutex);
          focused = true;
          focus_cv.notify_all();
        });
        return {};
      },
      [&](fw::AppHandle app) {
        // Waiting for the page's own report ensures that it has loaded and set its cookie before
        // the handle is asked for its address.
        auto first = h.reports.next();
        ASSERT_TRUE(first);
        EXPECT_EQ(*first, Json::parse(R"({"page": "first", "cookie": "k=v"})"));
        auto window = app.get_window("main");
        ASSERT_TRUE(window);
        EXPECT_EQ(window->url(), server.url("/first"));

        auto state = window->state();
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ(state->label, "main");
        EXPECT_EQ(state->title, "test");
        EXPECT_TRUE(state->visible);
        EXPECT_TRUE(state->decorated);

        std::thread::id ran_on;
        std::string uri;
        // The closure writes to locals that are read right after the call, so with_webview has to
        // return only when the closure has finished on the GUI thread.
        EXPECT_TRUE(window->with_webview([&](WebKitWebView* v) {
          ran_on = std::this_thread::get_id();
          uri = webkit_web_view_get_uri(v);
        }));
        EXPECT_EQ(ran_on, gui_thread);
        EXPECT_EQ(uri, server.url("/first"));

        // The clearing has to be done before the navigation: both pages share an origin, so
        // without it the second page would still report "k=v" instead of an empty cookie.
        EXPECT_TRUE(window->clear_all_browsing_data());
        EXPECT_TRUE(window->navigate(server.url("/second")));
        auto second = h.reports.next();
        ASSERT_TRUE(second);
        EXPECT_EQ(*second, Json::parse(R"({"page": "second", "cookie": ""})"));
        EXPECT_EQ(window->url(), server.url("/second"));

        {
          std::unique_lock lock(focus_mutex);
          // The predicate is checked before sleeping, so focus that arrived earlier in the test
          // counts too and is not missed.
          EXPECT_TRUE(focus_cv.wait_for(lock, 10s, [&] { return focused; })) << "no focus event";
        }
        // A code other than 0 shows that run() hands back the value given to exit.
        EXPECT_TRUE(app.exit(3));
      });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 3);
}

TEST(WindowHandle, WindowOperationsRunAndReportTheirEffect) {
  PageServer server;
  server.page("/", kReport + "<script>report({ready: true});</script>");
  Harness h;
  auto result = h.run(
      [&](fw::AppHandle& app) -> fw::Status {
        auto config = window_at("main", server.url("/"));
        config.min_inner_size = fw::LogicalSize{320, 240};
        auto w = app.build_window(config);
        if (!w) return fw::fail(w.error());
        return {};
      },
      [&](fw::AppHandle app) {
        // The page's report shows that the window is up before the driver starts to change it.
        ASSERT_TRUE(h.reports.next());
        auto window = *app.get_window("main");
        EXPECT_TRUE(window.set_decorations(false));
        // The state is read straight after the change with no wait between, so set_decorations
        // must have taken effect by the time it returns. hide() is held to the same below.
        EXPECT_FALSE(window.state()->decorated);
        EXPECT_TRUE(window.set_size({500, 400}));
        EXPECT_TRUE(window.center());
        EXPECT_TRUE(window.maximize());
        EXPECT_TRUE(window.unmaximize());
        EXPECT_TRUE(window.set_fullscreen(true));
        EXPECT_TRUE(window.set_fullscreen(false));
        EXPECT_TRUE(window.hide());
        EXPECT_FALSE(window.state()->visible);
        EXPECT_TRUE(window.show());
        EXPECT_TRUE(window.set_focus());
        // Bad input is refused through the result: a size with zero width, though its height is
        // valid, and then an empty address.
        EXPECT_FALSE(window.set_size({0, 400}));
        EXPECT_FALSE(window.navigate(""));
        app.exit(0);
      });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 0);
}

}  // namespace

namespace {

using namespace support;

TEST(WindowHandle, PageOverTlsLoadsOnceItsCertificateIsTrusted) {
  TlsServer server;
  // The page reports its own protocol, so the test learns from inside the page that it was loaded
  // over TLS.
  server.http().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kReport + "<script>report({secure: location.protocol});</script>", "text/html");
  });
  server.start();
  const std::string& pem = server.certificate_pem();

  Harness h;
  std::optional<Json> got;
  auto result = h.run(
      [&](fw::AppHandle& app) -> fw::Status {
        if (auto ok = app.allow_tls_certificate_for_host(pem, "127.0.0.1"); !ok) return ok;
        // Text that holds no certificate gives an error, and the window built next must still
        // load, so the failed call may not undo the permission granted before it.
        EXPECT_FALSE(app.allow_tls_certificate_for_host("not a certificate", "127.0.0.1"));
        auto w = app.build_window(window_at("main", server.url("/")));
        if (!w) return fw::fail(w.error());
        return {};
      },
      [&](fw::AppHandle app) {
        // Stored outside the run and checked after it, so the application is told to exit even
        // when no report came and `got` is empty.
        got = h.reports.next();
        app.exit(0);
      });
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Json({{"secure", "https:"}}));
}

}  // namespace

/*
 * Runs a real application on the calling thread while a second thread drives its page, then joins
 * that thread before answering. The setup step builds the window and starts the driver; the driver
 * waits for the page, runs the scenario, and then either exits the app or waits for the run to
 * end. Both threads share the `ended` flag under one mutex. The page server outlives each run, so
 * later runs in the same process reuse it.
 */
#include "update_world.hpp"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "selvo/dispatch_command.hpp"
#include "selvo/settings.hpp"
#include "selvo/update_slot.hpp"
#include "support/tls_server.hpp"

namespace updatetest {
namespace {

constexpr const char* kPage = "<!doctype html><meta charset=utf-8><title>update test</title><body>update</body>";

// One TLS page server for the whole process.
support::TlsPages& page_server() {
  static support::TlsPages instance({}, kPage);
  return instance;
}

// Polls for up to 20 seconds. A script call that fails or exceeds its 2 seconds counts as "not
// ready yet" and is tried again.
bool page_ready(const Page& page) {
  return wait_until(
      [&] {
        auto state = page.js("return JSON.stringify({ready: document.readyState, api: typeof window.__DESKWEB__});",
                             std::chrono::seconds(2));
        if (!state) return false;
        // With exceptions off, malformed text becomes a discarded value, which is_object() rejects
        // before a key is read.
        auto json = fw::Json::parse(*state, nullptr, false);
        return json.is_object() && json["api"] == "object" && json["ready"] == "complete";
      },
      std::chrono::seconds(20));
}

}  // namespace

fw::Result<std::string> Page::js(const std::string& body, std::chrono::milliseconds limit) const {
  return support::run_js(window, body, limit);
}

Answer Page::invoke(const std::string& command, const fw::Json& args) const {
  return support::invoke(window, command, args);
}

fw::Result<Page> open_panel_window(const Page& opener, const std::string& label) {
  auto url = opener.window.url();
  if (!url) return fw::fail(url.error());
  const Answer opened = opener.invoke("selvo_open_window", {{"url", *url}, {"label", label}});
  if (!opened.ok) return fw::fail("selvo_open_window: " + opened.error);
  auto window = opener.app.get_window(label);
  if (!window) return fw::fail("no window labelled " + label);
  Page page{opener.app, *window};
  if (!page_ready(page)) return fw::fail("the page of " + label + " did not load");
  return page;
}

fw::Result<int> run_app(const std::function<void(Page&)>& scenario, Ending ending, std::chrono::milliseconds limit) {
  support::TlsPages& server = page_server();
  const std::string host = server.host();
  const selvo::Settings settings = selvo::Settings::for_hosts(host, "www.selvo.example", "selvo.example");

  fw::Context context;
  context.identifier = "org.selvo.update-test";
  context.access = [](const fw::AccessRequest&) { return true; };

  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
  std::thread driver;
  auto ran = fw::Builder(std::move(context))
                 .invoke_handler(selvo::make_command_handler(settings))
                 .setup([&](fw::AppHandle& app) -> fw::Status {
                   // The slot and the certificate are set up before build_window, so both are in
                   // place before the page can load or call a command.
                   app.manage(std::make_shared<selvo::UpdateSlot>());
                   if (auto trusted = app.allow_tls_certificate_for_host(server.certificate_pem(), "127.0.0.1"); !trusted)
                     return trusted;
                   fw::WindowConfig config;
                   config.label = "main";
                   config.url = fw::WebviewUrl::external(settings.default_panel_url());
                   config.title = "update";
                   auto window = app.build_window(config);
                   if (!window) return fw::fail(window.error());
                   // The page is copied into the thread because `window` ends with setup. The
                   // captured references are to run_app's own variables, which stay alive until
                   // the join.
                   driver = std::thread([&, page = Page{app, *window}]() mutable {
                     if (!page_ready(page)) {
                       std::fprintf(stderr, "update_world: the page did not load\n");
                       (void)page.app.exit(2);
                       return;
                     }
                     scenario(page);
                     if (ending == Ending::DriverExits) {
                       (void)page.app.exit(0);
                       return;
                     }
                     std::unique_lock lock(mutex);
                     // `limit` counts from the scenario's return. The predicate covers a run that
                     // ended before this wait began, as well as spurious wake-ups.
                     if (!ended_signal.wait_for(lock, limit, [&] { return ended; })) {
                       std::fprintf(stderr, "update_world: the app did not end by itself\n");
                       (void)page.app.exit(1);
                     }
                   });
                   return {};
                 })
                 .run_return();
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  ended_signal.notify_all();
  // Setup can fail before the driver starts, hence the test. Destroying a thread that is still
  // joinable would terminate the process.
  if (driver.joinable()) driver.join();
  return ran;
}

}  // namespace updatetest

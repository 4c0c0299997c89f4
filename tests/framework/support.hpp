#pragma once
// Test helpers: a local HTTP server, a collector of what pages report, and
// an application run with a driver thread and a watchdog.
#include <fw/app.hpp>
#include <glib.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace fwtest {

using namespace std::chrono_literals;
using fw::Json;

// Serves fixed pages on 127.0.0.1 at a port of its own.
class PageServer {
 public:
  PageServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  void page(const std::string& path, std::string html) {
    server_.Get(path, [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html");
    });
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// What pages sent with the command "report", in arrival order.
class Reports {
 public:
  void push(Json value) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(value));
    }
    cv_.notify_all();
  }
  // The next report, waiting up to `timeout`.
  std::optional<Json> next(std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [&] { return !items_.empty(); })) return std::nullopt;
    Json v = std::move(items_.front());
    items_.pop_front();
    return v;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Json> items_;
};

inline constexpr int kWatchdogCode = 99;

// Runs one application: `setup` builds windows, `driver` runs on its own
// thread and ends with app.exit(code). A watchdog ends a stuck run with 99.
struct Harness {
  fw::Context context;
  Reports reports;
  fw::CommandHandler handler;  // tried before "report"

  Harness() {
    context.identifier = "test.fw";
    context.access = [](const fw::AccessRequest&) { return true; };
  }

  fw::Result<int> run(std::function<fw::Status(fw::AppHandle&)> setup,
                      std::function<void(fw::AppHandle)> driver = {}) {
    std::thread driver_thread;
    guint watchdog = 0;
    auto result = fw::Builder(context)
                      .invoke_handler([this](fw::CommandCall call) {
                        if (handler && handler(call)) return true;
                        if (call.command() != "report") return false;
                        reports.push(std::get<Json>(call.payload()));
                        call.resolve(nullptr);
                        return true;
                      })
                      .setup([&](fw::AppHandle& app) -> fw::Status {
                        auto* copy = new fw::AppHandle(app);
                        watchdog = g_timeout_add_seconds_full(
                            G_PRIORITY_DEFAULT, 60,
                            [](gpointer data) {
                              static_cast<fw::AppHandle*>(data)->exit(kWatchdogCode);
                              return G_SOURCE_REMOVE;
                            },
                            copy, [](gpointer data) { delete static_cast<fw::AppHandle*>(data); });
                        auto status = setup ? setup(app) : fw::Status{};
                        if (status && driver) driver_thread = std::thread(driver, app);
                        return status;
                      })
                      .run_return();
    if (watchdog) {
      if (GSource* s = g_main_context_find_source_by_id(nullptr, watchdog)) g_source_destroy(s);
    }
    if (driver_thread.joinable()) driver_thread.join();
    return result;
  }
};

inline fw::WindowConfig window_at(std::string label, std::string url, std::vector<std::string> scripts = {}) {
  fw::WindowConfig config;
  config.label = std::move(label);
  config.url = fw::WebviewUrl::external(std::move(url));
  config.title = "test";
  config.inner_size = {640, 480};
  config.init_scripts = std::move(scripts);
  return config;
}

// The page-side helper every test page loads first: report(value).
inline const std::string kReport =
    "<script>function report(v){return window.__DESKWEB__.core.invoke('report', v);}</script>";

}  // namespace fwtest

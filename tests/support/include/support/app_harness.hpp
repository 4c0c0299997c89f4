#pragma once
// Application runs for window tests: one run per scenario with a collector
// of what pages report, a driver thread and a watchdog; or one run for a
// whole test program.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fw/app.hpp"

namespace support {

using namespace std::chrono_literals;
using fw::Json;

// What pages sent with the command "report", in arrival order.
class Reports {
 public:
  void push(Json value);
  // The next report, waiting up to `timeout`.
  std::optional<Json> next(std::chrono::milliseconds timeout = 20s);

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

  Harness();
  fw::Result<int> run(std::function<fw::Status(fw::AppHandle&)> setup, std::function<void(fw::AppHandle)> driver = {});
};

// For test programs whose scenarios share one application: runs it on this
// thread with `handler`; once `setup` has built its windows and `ready` holds
// (checked on a driver thread), RUN_ALL_TESTS runs there and its code ends
// the run. Returns that code, or 1 when `ready` never held or the run failed.
int run_all_tests_in_app(fw::Context context, fw::CommandHandler handler,
                         std::function<fw::Status(fw::AppHandle&)> setup, std::function<bool()> ready);

fw::WindowConfig window_at(std::string label, std::string url, std::vector<std::string> scripts = {});

// The page-side helper every test page loads first: report(value).
inline const std::string kReport =
    "<script>function report(v){return window.__DESKWEB__.core.invoke('report', v);}</script>";

}  // namespace support

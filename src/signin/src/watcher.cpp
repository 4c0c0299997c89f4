#include <chrono>
#include <thread>

#include "context.hpp"
#include "fw/url.hpp"
#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"

namespace selvo::signin_app {

std::atomic<std::int64_t> last_seen_signout{0};

namespace {

constexpr auto kWatchPeriod = std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);

// Claims `marker` when it is newer than what this process has acted on. The
// compare and the exchange are one step, so when the thread and the focus
// hook see the same new marker only one of them clears and reloads.
bool claim_marker(std::int64_t marker) {
  std::int64_t seen = last_seen_signout.load();
  while (marker > seen) {
    if (last_seen_signout.compare_exchange_weak(seen, marker)) return true;
  }
  return false;
}

}  // namespace

bool check_signed_out_elsewhere(const fw::Window& main_window, const std::string& start_url) {
  const std::int64_t marker = signin::read_signed_out_at(signin::signin_dir());
  if (claim_marker(marker)) {
    log_line("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)main_window.clear_all_browsing_data();
    if (const auto start = fw::url::parse(start_url)) return main_window.navigate(start->href()).has_value();
  }
  // The liveness probe: it fails once the webview or the loop is gone.
  return main_window.url().has_value();
}

void watch_signout_loop(fw::Window main_window, std::string start_url) {
  do {
    std::this_thread::sleep_for(kWatchPeriod);
  } while (check_signed_out_elsewhere(main_window, start_url));
}

void watch_signout_on_focus(const fw::Window& main_window, const std::string& start_url,
                            const fw::WindowEvent& event) {
  if (event.kind == fw::WindowEvent::Kind::Focused && event.focused) {
    (void)check_signed_out_elsewhere(main_window, start_url);
  }
}

}  // namespace selvo::signin_app

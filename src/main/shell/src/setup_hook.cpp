/*
 * Builds the hook that runs at start-up: it registers shared state, trusts a test certificate if
 * one is set, picks the first address, opens the main window and then attaches what needs a live
 * window. The sign-in hand-off comes before the window because its result is the window's first
 * address. A failed step returns its status and ends the hook early, while an unusable start
 * address or a watcher thread that cannot start goes through fatal.
 */
#include "selvo/setup_hook.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "fw/url.hpp"
#include "selvo/boot.hpp"
#include "selvo/bridge_script.hpp"
#include "selvo/env.hpp"
#include "selvo/fatal.hpp"
#include "selvo/permission_policy.hpp"
#include "selvo/signin_app.hpp"
#include "selvo/update_slot.hpp"
#include "signin/dir.hpp"

namespace selvo {
namespace {

void log_signin_off() {
  // One write, so the line never interleaves with another thread's output.
  static constexpr char kLine[] = "[selvo-signin] start: off\n";
  // sizeof counts the terminating NUL, so one byte is taken off.
  std::fwrite(kLine, 1, sizeof kLine - 1, stderr);
  std::fflush(stderr);
}

// The start address and every hand-off address are web addresses, so the
// main window never shows the local front end's placeholder page.
fw::WebviewUrl first_webview_url(const std::string& address) {
  auto parsed = external_address(address);
  if (!parsed) fatal("invalid start address");
  return fw::WebviewUrl::external(parsed->href());
}

std::optional<std::string> host_of(const std::string& address) {
  auto parsed = fw::url::parse(address);
  if (!parsed) return std::nullopt;
  return parsed->host();
}

void start_signout_watcher(const fw::Window& main_window, const std::string& start_url) {
  // The callback outlives this call, so it owns copies of the window handle and the address.
  main_window.on_window_event([window = main_window, start_url](const fw::WindowEvent& event) {
    signin_app::watch_signout_on_focus(window, start_url, event);
  });
  try {
    // std::thread copies both arguments. Nothing joins the thread; its loop ends by itself when a
    // check fails.
    std::thread(signin_app::watch_signout_loop, main_window, start_url).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("cannot start the sign-out watcher: ") + e.what());
  }
}

// Test configurations only: the web context trusts the test certificate for
// the application host (the host alone: WebKit matches without the port).
fw::Status trust_test_certificate(fw::AppHandle& app, const Settings& settings) {
  std::ifstream file(settings.test_certificate_file, std::ios::binary);
  std::ostringstream pem;
  pem << file.rdbuf();
  // A file that cannot be opened leaves `file` failed, while an empty one fails only the insertion
  // into `pem`, so the text is tested too.
  if (!file || pem.str().empty()) return fw::fail("cannot read the test certificate " + settings.test_certificate_file);
  auto host = host_of(settings.app_host_origin);
  if (!host) return fw::fail("no application host to trust the test certificate for");
  return app.allow_tls_certificate_for_host(pem.str(), *host);
}

}  // namespace

fw::WindowConfig main_window_config(fw::WebviewUrl first_address, std::string title, std::string boot_script) {
  fw::WindowConfig config;
  config.label = kMainWindowLabel;
  config.url = std::move(first_address);
  config.title = std::move(title);
  config.inner_size = {1280, 800};
  config.min_inner_size = fw::LogicalSize{480, 360};
  config.maximized = true;
  config.visible = true;
  config.drag_drop_handler = false;
  config.init_scripts = {std::move(boot_script)};
  return config;
}

fw::SetupHook make_setup_hook(Settings settings, std::string title, std::string start_url) {
  return [settings = std::move(settings), title = std::move(title),
          start_url = std::move(start_url)](fw::AppHandle& app) -> fw::Status {
    app.manage(std::make_shared<UpdateSlot>());
    if (!settings.test_certificate_file.empty()) {
      if (auto trusted = trust_test_certificate(app, settings); !trusted) return trusted;
    }

    std::string first_address;
    if (signin::shared_signin_enabled()) {
      first_address = signin_app::start_shared_signin(settings, start_url);
    } else {
      log_signin_off();
      first_address = start_url;
    }
    fw::WebviewUrl url = first_webview_url(first_address);

    const std::string language = boot_language(process_env());
    auto window = app.build_window(main_window_config(std::move(url), title,
                                                      boot_script(start_url, language, bridge_script())));
    if (!window) return fw::fail(window.error());

    // A hook that cannot reach the webview is simply missing.
    (void)window->with_webview(enable_media_settings);
    // The filter takes the host of start_url, not of first_address, which may be the hand-off
    // address.
    if (const auto start = external_address(start_url)) {
      (void)window->with_webview(
          [host = start->host()](WebKitWebView* webview) { connect_permission_filter(webview, host); });
    }

    // Must follow start_shared_signin, which sets the marker baseline; otherwise a sign-out
    // recorded before this start would look new and clear the session just handed over.
    if (signin::shared_signin_enabled()) start_signout_watcher(*window, start_url);
    return {};
  };
}

}  // namespace selvo

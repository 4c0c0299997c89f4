#pragma once
// The application side of the shared sign-in, as the shell's entry, setup
// hook and command dispatcher call it.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "fw/app.hpp"
#include "fw/window.hpp"
#include "selvo/settings.hpp"
#include "signin/http.hpp"

namespace selvo::signin_app {

// The newest sign-out marker value this process has acted on (0 at start).
extern std::atomic<std::int64_t> last_seen_signout;

// Tests only: the HTTPS options every later sign-in operation of this process
// uses (a test CA). The program calls it only in a test configuration
// (Settings::test_certificate_file); otherwise its client trusts the system's
// certificates with full verification.
void set_test_client_options(signin::ClientOptions options);

// "--selvo-signin-state" / "--selvo-signout": runs the operation, prints its
// line and ends the process. Returns only when neither switch is present.
void handle_signin_switches(const std::vector<std::string>& args, const Settings& settings);

// The start-up hand-off: the main window's first address (the hand-off
// address, or a copy of start_url). Logs one "[selvo-signin] " line.
std::string start_shared_signin(const Settings& settings, const std::string& start_url);

// One sign-out check on the main window; false once its webview is gone.
bool check_signed_out_elsewhere(const fw::Window& main_window, const std::string& start_url);
// The watcher thread's body: a check every 1.5 s until a check fails.
void watch_signout_loop(fw::Window main_window, std::string start_url);
// The main window's event hook: one check when the window gains focus.
void watch_signout_on_focus(const fw::Window& main_window, const std::string& start_url,
                            const fw::WindowEvent& event);

// The page commands. Each answers the call (inline) or starts a task that will.
void signin_state_command(const Settings& settings, fw::CommandCall call);
void signin_mint_command(const Settings& settings, fw::CommandCall call);
void signin_share_command(const Settings& settings, fw::CommandCall call);
void signin_forget_command(const Settings& settings, fw::CommandCall call);
void signin_forget_here_command(const Settings& settings, fw::CommandCall call);

}  // namespace selvo::signin_app

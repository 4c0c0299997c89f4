// The sign-in commands and the sign-out watcher in real windows: the panel
// page is served by the platform stand-in itself, so the page, the sign-in
// endpoints and the hand-off share one origin, as on the platform.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "flows_support.hpp"
#include "fw/app.hpp"
#include "selvo/dispatch_command.hpp"
#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"
#include "signin/http.hpp"
#include "signin/record.hpp"
#include "support/app_harness.hpp"
#include "support/files.hpp"
#include "support/page_calls.hpp"
#include "support/wait.hpp"

namespace {

namespace app = selvo::signin_app;
using namespace std::chrono_literals;
using support::read_file;
using support::run_js;
using support::wait_until;

// One set of values for the whole process. main fills the settings and addresses before the app
// starts, and the setup callback fills app, so main_window() may be called only after that
// callback has run.
struct World {
  selvo::Settings settings;
  std::string panel_url;  // also the watcher's start address
  std::string elsewhere;  // another page on the panel's host
  std::string foreign;    // the same server under another host name
  std::shared_ptr<fw::AppHandle> app;
};
World g;

std::string current_url(const fw::Window& window) { return window.url().value_or("<gone>"); }

// Marks the page now shown, so a later load of the same address can be told
// from it.
void mark_page(const fw::Window& window) { (void)run_js(window, "window.__oldPage = true; return '';"); }

// Waits until a page that is not marked has loaded `url` with the
// framework's page object.
bool wait_page(const fw::Window& window, const std::string& url) {
  // Each poll asks the page again from scratch. A script that fails, or text that does not parse,
  // counts as "not yet", since the page may be in the middle of being replaced.
  return wait_until([&] {
    // A new document starts with a fresh window object, so __oldPage is gone after a load even
    // when the address is the same; the double negation turns its absence into false.
    auto state = run_js(window, "return JSON.stringify({r: document.readyState, api: typeof window.__DESKWEB__, "
                                "url: location.href, old: !!window.__oldPage});");
    if (!state) return false;
    auto json = fw::Json::parse(*state, nullptr, false);
    // The is_object test must come first, because the parse above reports bad text as a value that
    // is no object instead of throwing. The address is compared as exact text with location.href,
    // which the browser normalizes: an expected address without a path would never match, as the
    // page reports it with a trailing slash.
    return json.is_object() && json["r"] == "complete" && json["api"] == "object" && json["url"] == url &&
           json["old"] == false;
  });
}

// The mark must be set before navigating. Otherwise, opening the address already shown could be
// reported as done while the page being left is still there.
bool open(const fw::Window& window, const std::string& url) {
  mark_page(window);
  return window.navigate(url) && wait_page(window, url);
}

// With ok set, value holds the result (null for a command that returns nothing); without it, error
// holds the command's message, or text starting with "page: " when the script itself failed.
struct Answer {
  bool ok = false;
  fw::Json value;
  std::string error;
};

Answer invoke(const fw::Window& window, const std::string& command, const fw::Json& args = fw::Json::object(),
              std::chrono::milliseconds limit = 20s) {
  // Dumping the command and its arguments as JSON gives quoted and escaped script literals. An
  // undefined result becomes null because JSON.stringify would drop the key, and a rejected call
  // is caught and returned as data, so a refusal is not mistaken for a script failure.
  const std::string body = "try { const v = await window.__DESKWEB__.core.invoke(" + fw::Json(command).dump() + ", " +
                           args.dump() +
                           ");\n  return JSON.stringify({ok: true, value: v === undefined ? null : v}); }\n"
                           "catch (e) { return JSON.stringify({ok: false, error: (e && e.message) || String(e)}); }";
  auto text = run_js(window, body, limit);
  if (!text) return {false, nullptr, "page: " + text.error()};
  auto json = fw::Json::parse(*text);
  // The script sends either value or error, never both, so each is read with a default.
  return {json["ok"].get<bool>(), json.value("value", fw::Json()), json.value("error", std::string())};
}

::testing::AssertionResult answered(const Answer& answer, const fw::Json& expected) {
  // A command that answers false has still succeeded. The tests tell that apart from a refusal,
  // which has ok unset and is checked by refused_with.
  if (answer.ok && answer.value == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << (answer.ok ? answer.value.dump() : "error " + answer.error);
}
::testing::AssertionResult refused_with(const Answer& answer, const std::string& error) {
  if (!answer.ok && answer.error == error) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << (answer.ok ? answer.value.dump() : "error " + answer.error);
}

// The label is also the key under which get_window finds the window later, and it has to differ
// between windows open at the same time.
fw::WindowConfig window_config(const std::string& label, const std::string& url) {
  fw::WindowConfig config;
  config.label = label;
  config.title = label;
  config.url = fw::WebviewUrl::external(url);
  return config;
}

fw::Window main_window() { return *g.app->get_window("main"); }

// Web data a signed-in panel would hold.
void plant_web_data(const fw::Window& window) {
  // Cookie and local storage are both visible across the panel's origin, so data planted on
  // g.elsewhere can be looked for again on g.panel_url. The cookie is read back at once to prove
  // that the browser accepted it.
  auto set = run_js(window, "document.cookie = 'panel_session=1; Secure; Path=/'; "
                            "localStorage.setItem('panel', 'kept'); return document.cookie;");
  ASSERT_TRUE(set);
  ASSERT_NE(set->find("panel_session=1"), std::string::npos);
  // A clearing that ends on this same address can then be recognized as a new load by wait_page.
  mark_page(window);
}
std::string web_data(const fw::Window& window) {
  return run_js(window, "return document.cookie + '|' + (localStorage.getItem('panel') || '');").value_or("<none>");
}

// Requests to the sign-in endpoints (the stand-in also serves the pages).
size_t api_requests() {
  size_t count = 0;
  for (const auto& request : flows::server().received()) count += request.path.starts_with("/api/") ? 1 : 0;
  return count;
}

// What a sign-out elsewhere leaves for this process's watcher: act as if seen.
void acknowledge_marker() { app::last_seen_signout = signin::read_signed_out_at(signin::signin_dir()); }

// The app, its main window and app::last_seen_signout outlive each test, while the server state,
// the keyring and the sign-in folder are renewed. Whatever a test leaves in the process must
// therefore be brought back in line here or in TearDown.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    flows::reset_server();
    flows::clear_store();
    dir_ = flows::fresh_signin_dir();
    // This has to follow the new folder. last_seen_signout still holds the value of the previous
    // test, and a marker that differs from it could set off a clearing in the middle of the next
    // one.
    acknowledge_marker();
    ASSERT_TRUE(open(main_window(), g.panel_url));
  }
  // The variable is process-wide. Removing it here also covers a test that stopped early at a
  // failed assertion.
  void TearDown() override { unsetenv("SELVO_SHARED_SIGNIN"); }
  std::filesystem::path dir_;
};

TEST_F(Commands, OnlyThePanelPageMayUseTheSharedSignin) {
  flows::store_record("user-1", "refresh-token-000001");
  // The page comes from the same server and port, and only the host name differs, so the refusals
  // below depend on the page's address. The stored record is there to show that forget_here
  // removed nothing.
  ASSERT_TRUE(open(main_window(), g.foreign));
  const auto window = main_window();
  EXPECT_TRUE(refused_with(invoke(window, "selvo_signin_state"), "no"));
  EXPECT_TRUE(refused_with(invoke(window, "selvo_signin_mint", {{"access", "access-token-1"}}), "no"));
  EXPECT_TRUE(refused_with(invoke(window, "selvo_signin_share", {{"ticket", "ticket-0123456789abcdef"}}), "no"));
  EXPECT_TRUE(refused_with(invoke(window, "selvo_signin_forget_here"), "no"));
  EXPECT_TRUE(flows::store_has_item());
  EXPECT_TRUE(flows::server().received("/api/sso/ticket").empty());
  // Sign-out everywhere is for the capability alone to restrict.
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_forget"), true));
  EXPECT_FALSE(flows::store_has_item());
  // The forget has moved the marker but not last_seen_signout, so the shell would still treat it
  // as a sign-out to act on.
  acknowledge_marker();
}

TEST_F(Commands, ArgumentsAreCheckedBeforeAnyLock) {
  const auto window = main_window();
  flows::hold_lock(dir_);  // a job that reached the lock would answer "busy"
  // Blanks and tabs alone count as no token.
  EXPECT_TRUE(refused_with(invoke(window, "selvo_signin_mint", {{"access", " \t "}}), "bad-token"));
  EXPECT_TRUE(refused_with(invoke(window, "selvo_signin_share", {{"ticket", ""}}), "bad-ticket"));
  // An argument left out, one of the wrong type and a null one all fail while the arguments are
  // being read, so the error names the argument instead of giving one of the sign-in words.
  for (const fw::Json& args : {fw::Json::object(), fw::Json{{"access", 5}}, fw::Json{{"access", nullptr}}}) {
    const auto answer = invoke(window, "selvo_signin_mint", args);
    EXPECT_FALSE(answer.ok) << args.dump();
    EXPECT_NE(answer.error.find("access"), std::string::npos) << answer.error;  // the framework's own text
  }
  std::filesystem::remove(dir_ / "device.lock");
  EXPECT_EQ(api_requests(), 0u);
}

TEST_F(Commands, MintWritesTheRecordThatStateReports) {
  const auto window = main_window();
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_state"), {{"signed_in", false}}));
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_mint", {{"access", "access-token-1"}}), true));
  const auto record = flows::stored_record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->user_id, "standin-user");
  // The page's access token is what buys the ticket; the user id in the record comes from the
  // platform's reply, not from the page.
  EXPECT_EQ(flows::server().received("/api/sso/ticket").at(0).header("Authorization"), "Bearer access-token-1");
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_state"), {{"signed_in", true}}));
  // A lock left behind here would turn the failure cases below into "busy".
  EXPECT_FALSE(flows::lock_file_exists(dir_));

  // Failures map to their words and leave the record alone.
  struct Case {
    const char* path;
    standin::Canned canned;
    const char* word;
  };
  // The first two cases turn on the HTTP status, 403 against 500. The next two have replies whose
  // content does not fit: a ticket that is a number, and an empty user id. The last has an id with
  // a dot in it and ends in "no-vault".
  const Case cases[] = {
      {"/api/sso/ticket", {.status = 403, .body = "{}"}, "refused"},
      {"/api/sso/ticket", {.status = 500, .body = "{}"}, "unavailable"},
      {"/api/sso/ticket", {.body = R"({"ticket":7})"}, "bad-reply"},
      {"/api/sso/client-session", {.body = R"({"user":{"id":""},"token":"t","refreshToken":"r"})"}, "bad-reply"},
      {"/api/sso/client-session",
       {.body = R"({"user":{"id":"bad.id"},"token":"t","refreshToken":"refresh-token-000001"})"},
       "no-vault"},
  };
  for (const auto& c : cases) {
    flows::reset_server();
    flows::server().respond(c.path, c.canned);
    EXPECT_TRUE(refused_with(invoke(window, "selvo_signin_mint", {{"access", "access-token-2"}}), c.word)) << c.word;
    EXPECT_EQ(flows::stored_record(), record) << c.word;
  }
}

TEST_F(Commands, ShareAdoptsATicketFromAnotherApp) {
  const auto window = main_window();
  // This client plays the other app: it talks to the platform directly, without going through this
  // shell's commands.
  const auto client =
      signin::signin_http_client(g.settings.app_host_origin, {.ca_file = flows::server().ca_file().string()});
  const auto ticket = signin::mint_ticket(client, "access-from-sibling");
  ASSERT_TRUE(ticket);
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_share", {{"ticket", *ticket}}), true));
  // Sharing redeems the ticket, so it works once. The single ticket request counted below is the
  // sibling's own.
  EXPECT_FALSE(flows::server().ticket_is_open(*ticket));
  const auto record = flows::stored_record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->user_id, "standin-user");
  EXPECT_TRUE(flows::server().received("/api/sso/ticket").size() == 1) << "no ticket of its own";

  // A spent ticket is refused and changes nothing.
  EXPECT_TRUE(refused_with(invoke(window, "selvo_signin_share", {{"ticket", *ticket}}), "refused"));
  EXPECT_EQ(flows::stored_record(), record);
}

TEST_F(Commands, HeldLockIsBusy) {
  flows::store_record("user-1", "refresh-token-000001");
  flows::hold_lock(dir_);
  // The lock is taken before the network is used, so a busy answer costs no request and leaves the
  // old token in place.
  EXPECT_TRUE(refused_with(invoke(main_window(), "selvo_signin_mint", {{"access", "access-token-1"}}), "busy"));
  EXPECT_EQ(flows::stored_record()->refresh_token, "refresh-token-000001");
  EXPECT_EQ(api_requests(), 0u);
  std::filesystem::remove(dir_ / "device.lock");
}

// A platform that answers as slowly as its time limits allow keeps a mint
// at work, and so holding the lock, for longer than the lock's stale age. A
// sign-out from another process meanwhile must not take the lock over: it
// would remove the record and report success, and the mint would then sign
// the user in again.
TEST_F(Commands, SignoutWhileASlowMintHoldsTheLockWaitsForIt) {
  flows::store_record("user-1", "refresh-token-000001");
  for (const char* path : {"/api/sso/ticket", "/api/sso/client-session"}) {
    // Each reply takes 7 s for its headers and 7 s for its body, so the two requests keep the mint
    // going for 2 x 14 = 28 s.
    flows::server().pace(path, {.headers = 7s, .body = 7s});
  }
  const auto started = std::chrono::steady_clock::now();
  // The mint needs its own thread because invoke blocks until the page answers, and a limit above
  // the default 20 s because it runs for at least 28 s.
  auto mint = std::async(std::launch::async, [] {
    return invoke(main_window(), "selvo_signin_mint", {{"access", "access-token-1"}}, 60s);
  });
  // At 22 s the mint is inside its second request, which lasts from about 14 s to 28 s, and still
  // holds the lock.
  std::this_thread::sleep_until(started + 22s);
  const auto signout = flows::run_switches({"--selvo-signout"});
  const auto signout_ended = std::chrono::steady_clock::now() - started;
  // Waiting for the mint here lets the record checks below see its final state. The two time
  // checks that follow prove that the sign-out really ran during the mint; without that overlap,
  // the results would say nothing about the lock.
  EXPECT_TRUE(answered(mint.get(), true));
  EXPECT_GT(std::chrono::steady_clock::now() - started, 28s) << "the platform was not that slow";
  EXPECT_LT(signout_ended, 28s) << "the sign-out came too late to meet the mint";

  EXPECT_EQ(signout.status, 2) << signout.out;
  EXPECT_EQ(signout.err, "shared sign-in: sign-out failed (busy)\n");
  const auto record = flows::stored_record();
  ASSERT_TRUE(record) << "the sign-out failed, so the mint's sign-in stands";
  // The mint has replaced user-1, and no logout request was sent, so the failed sign-out gave up
  // before touching the platform or the record.
  EXPECT_EQ(record->user_id, "standin-user");
  EXPECT_TRUE(flows::server().received("/api/auth/logout").empty());

  // Once the mint is done, a sign-out goes through and stays.
  flows::reset_server();
  const auto again = flows::run_switches({"--selvo-signout"});
  EXPECT_EQ(again.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_FALSE(flows::store_has_item());
  acknowledge_marker();
}

TEST_F(Commands, ForgetRemovesTheRecordOnceAndLeavesTheWatcherToAct) {
  flows::store_record("user-1", "refresh-token-000001");
  // Kept to show that selvo_signin_forget moves the marker but not this value. The gap between the
  // two is what makes the watcher act later.
  const int64_t seen = app::last_seen_signout;
  EXPECT_TRUE(answered(invoke(main_window(), "selvo_signin_forget"), true));
  EXPECT_FALSE(flows::store_has_item());
  EXPECT_GT(signin::read_signed_out_at(dir_), seen);
  EXPECT_EQ(app::last_seen_signout, seen) << "this shell's watcher must still clear its own data";
  EXPECT_TRUE(answered(invoke(main_window(), "selvo_signin_forget"), false));
  acknowledge_marker();
}

TEST_F(Commands, ForgetHereClearsThisAppsWebDataAndShowsThePanel) {
  const auto window = main_window();
  flows::store_record("user-1", "refresh-token-000001");
  ASSERT_TRUE(open(window, g.elsewhere));
  plant_web_data(window);
  // Only the command runs under the capture, and the text is taken before the checks, so their own
  // output does not mix with the log. The expected text also fixes the order: the record goes
  // first, then the cookies.
  testing::internal::CaptureStderr();
  const auto answer = invoke(window, "selvo_signin_forget_here");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answered(answer, true));
  EXPECT_NE(log.find("[selvo-signin] forget: record removed\n[selvo-signin] forget: this app clears its cookies now\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(flows::store_has_item());
  // Unlike selvo_signin_forget, this command clears the app's data itself and so marks the
  // sign-out as seen, which leaves the watcher nothing to repeat.
  EXPECT_EQ(app::last_seen_signout, signin::read_signed_out_at(dir_));
  ASSERT_TRUE(wait_page(window, g.panel_url)) << current_url(window);
  EXPECT_EQ(web_data(window), "|");

  // Without a record: false, yet the marker still moves and the data goes.
  const int64_t before = app::last_seen_signout;
  ASSERT_TRUE(open(window, g.elsewhere));
  plant_web_data(window);
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_forget_here"), false));
  EXPECT_GT(app::last_seen_signout, before);
  EXPECT_EQ(app::last_seen_signout, signin::read_signed_out_at(dir_));
  ASSERT_TRUE(wait_page(window, g.panel_url));
  EXPECT_EQ(web_data(window), "|");
}

TEST_F(Commands, TurnedOffAnswersFalseButForgetHereStillClears) {
  const auto window = main_window();
  flows::store_record("user-1", "refresh-token-000001");
  // The app is already running, so this works because the commands look at the variable when they
  // are called, not just at startup.
  setenv("SELVO_SHARED_SIGNIN", "0", 1);
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_state"), {{"signed_in", false}}));
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_mint", {{"access", "access-token-1"}}), false));
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_share", {{"ticket", "ticket-0123456789abcdef"}}), false));
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_forget"), false));
  ASSERT_TRUE(open(window, g.elsewhere));
  plant_web_data(window);
  EXPECT_TRUE(answered(invoke(window, "selvo_signin_forget_here"), false));
  ASSERT_TRUE(wait_page(window, g.panel_url));
  EXPECT_EQ(web_data(window), "|");
  // While turned off, the app leaves the shared record to the others, and even forget_here drops
  // only this app's own web data.
  EXPECT_TRUE(flows::store_has_item());
  EXPECT_EQ(api_requests(), 0u);
}

// Sign-in jobs wait on the network and the lock on the blocking pool, never
// on the async workers that the window commands need. Eight calls, twice the
// workers: one hangs on a platform that never answers, the rest on its lock.
TEST_F(Commands, WindowCommandsAnswerPromptlyWhileSigninCallsHang) {
  const auto window = main_window();
  flows::server().respond("/api/sso/ticket", {.status = 200, .body = "{}", .stall = standin::Stall::BeforeHeaders});
  // The calls are parked on window instead of awaited, so this script returns at once. Each
  // promise turns its rejection into text, so the later Promise.all cannot fail early.
  ASSERT_TRUE(run_js(window, "window.__pending = Array.from({length: 8}, () => window.__DESKWEB__.core"
                             "  .invoke('selvo_signin_mint', {access: 'access-token-1'})"
                             "  .then(() => 'ok', e => (e && e.message) || String(e)));"
                             "return '';"));
  // Once a ticket request has arrived, one mint is known to hold the lock and hang, and only then
  // do the timings mean anything.
  ASSERT_TRUE(wait_until([] { return !flows::server().received("/api/sso/ticket").empty(); }));

  const auto timed = [&](const char* command, const fw::Json& args) {
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = invoke(window, command, args);
    return std::pair(answer, std::chrono::steady_clock::now() - start);
  };
  const auto [framed, framed_took] = timed("selvo_window_ctl", {{"op", "framed"}});
  EXPECT_TRUE(answered(framed, nullptr));
  EXPECT_LT(framed_took, 1s);
  const auto [opened, opened_took] = timed("selvo_open_window", {{"url", g.elsewhere}, {"label", "beside-stall"}});
  EXPECT_TRUE(answered(opened, nullptr));
  EXPECT_LT(opened_took, 1s);

  // The calls still end as they would: busy behind the lock, unavailable
  // once the platform's 8 s are up.
  const auto outcomes = run_js(window, "return JSON.stringify((await Promise.all(window.__pending)).sort());");
  // Which call wins the lock is open, so the outcomes are sorted before comparing: seven "busy",
  // then one "unavailable".
  ASSERT_TRUE(outcomes);
  EXPECT_EQ(fw::Json::parse(*outcomes),
            fw::Json({"busy", "busy", "busy", "busy", "busy", "busy", "busy", "unavailable"}));
  const auto beside = g.app->get_window("beside-stall");
  ASSERT_TRUE(beside);
  EXPECT_TRUE(beside->close());
}

// The watcher, driven as another app's sign-out would drive it: by a new
// value in the marker file.
class Watcher : public Commands {
 protected:
  int64_t new_marker() {
    // The value must be above the last one seen even when both fall in the same millisecond or the
    // clock is behind. With 1000 seen and a clock at 1000, the marker becomes 1001.
    const int64_t value = std::max(signin::now_ms(), app::last_seen_signout.load() + 1);
    flows::write_marker(dir_, std::to_string(value) + "\n");
    return value;
  }
};

TEST_F(Watcher, OldMarkerOnlyProbesTheWindow) {
  const auto window = main_window();
  ASSERT_TRUE(open(window, g.elsewhere));
  plant_web_data(window);
  // Writing the very value already seen shows that the number decides, not the fact that the file
  // was written.
  flows::write_marker(dir_, std::to_string(app::last_seen_signout.load()) + "\n");
  EXPECT_TRUE(app::check_signed_out_elsewhere(window, g.panel_url));
  EXPECT_EQ(current_url(window), g.elsewhere);
  EXPECT_NE(web_data(window), "|");
}

TEST_F(Watcher, OverlappingChecksClearAndReloadOnce) {
  const auto window = main_window();
  ASSERT_TRUE(open(window, g.elsewhere));
  plant_web_data(window);
  const int64_t marker = new_marker();
  testing::internal::CaptureStderr();
  std::vector<std::future<bool>> checks;
  for (int i = 0; i < 6; ++i) {
    // Six threads meet the same new marker at once. Every check must return true, yet only one may
    // clear the data, as a second clearing could wipe a session begun after the first.
    checks.push_back(std::async(std::launch::async, [&] { return app::check_signed_out_elsewhere(window, g.panel_url); }));
  }
  // All checks have to end before the capture is closed, or a late second log line would go
  // uncounted.
  for (auto& check : checks) EXPECT_TRUE(check.get());
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string line =
      "[selvo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n";
  size_t count = 0;
  // Stepping on by one character after each hit finds every occurrence, and the loop ends when
  // find reports npos.
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << log;
  EXPECT_EQ(app::last_seen_signout, marker);
  ASSERT_TRUE(wait_page(window, g.panel_url));
  EXPECT_EQ(web_data(window), "|");
}

TEST_F(Watcher, GainingFocusChecks) {
  const auto window = main_window();
  ASSERT_TRUE(open(window, g.elsewhere));
  plant_web_data(window);
  const fw::WindowConfig config = window_config("other", g.elsewhere);
  auto other = g.app->build_window(config);
  ASSERT_TRUE(other);
  // The main window can only gain focus after losing it, so the test first waits until the other
  // window has it. The marker is written after that, which leaves set_focus as the trigger for the
  // check.
  ASSERT_TRUE(wait_until([&] { return other->state() && other->state()->focused; }));
  const int64_t marker = new_marker();
  ASSERT_TRUE(window.set_focus());
  EXPECT_TRUE(wait_page(window, g.panel_url)) << current_url(window);
  EXPECT_EQ(app::last_seen_signout, marker);
  EXPECT_EQ(web_data(window), "|");
  EXPECT_TRUE(other->close());
}

TEST_F(Watcher, ThreadActsWithinItsPeriodAndEndsWithTheWindow) {
  const fw::WindowConfig config = window_config("watched", g.elsewhere);
  auto watched = g.app->build_window(config);
  ASSERT_TRUE(watched);
  ASSERT_TRUE(wait_page(*watched, g.elsewhere));
  plant_web_data(*watched);
  // The loop gets its own copy of the window handle and runs on its own thread, because it returns
  // only when the window is gone.
  auto loop = std::async(std::launch::async, [w = *watched] { app::watch_signout_loop(w, g.panel_url); });

  const auto written = std::chrono::steady_clock::now();
  const int64_t marker = new_marker();
  ASSERT_TRUE(wait_until([&] { return app::last_seen_signout == marker; }, 5s));
  // The wait above allows 5 s so that a slow run still gives a result; this tighter bound is one
  // period of 1.5 s plus 1 s of slack.
  EXPECT_LT(std::chrono::steady_clock::now() - written, 2500ms) << "one period is 1.5 s";
  ASSERT_TRUE(wait_page(*watched, g.panel_url)) << current_url(*watched);
  EXPECT_EQ(web_data(*watched), "|");

  ASSERT_TRUE(watched->close());
  EXPECT_EQ(loop.wait_for(5s), std::future_status::ready) << "the loop must end once its window is gone";
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto& server = flows::server();
  // One body is served for whatever page address is asked for, so the test pages differ only in
  // their URL.
  server.set_page_handler([](const httplib::Request&, httplib::Response& response) {
    response.set_content("<!doctype html><meta charset=utf-8><title>panel</title><body>panel</body>",
                         "text/html; charset=utf-8");
    return true;
  });
  g.settings = flows::settings_for(server);
  g.panel_url = g.settings.default_panel_url();
  g.elsewhere = server.origin() + "/app/tarnis/elsewhere";
  g.foreign = "https://localhost:" + std::to_string(server.port()) + "/app/tarnis";
  const std::string pem = read_file(server.ca_file());

  fw::Context context;
  context.identifier = "org.selvo.signin-flows-test";
  // The framework's own access check lets everything through, so a "no" seen by the tests comes
  // from the sign-in commands themselves.
  context.access = [](const fw::AccessRequest&) { return true; };
  // The shell's own dispatcher, so window and sign-in commands share its
  // runtime as they do in the shell.
  return support::run_all_tests_in_app(
      std::move(context), selvo::make_command_handler(g.settings),
      [&](fw::AppHandle& handle) -> fw::Status {
        g.app = std::make_shared<fw::AppHandle>(handle);
        // The certificate is allowed host by host, and g.foreign uses the second name. Without it
        // that page would not load, and its refusals could not be tested.
        for (const char* host : {"127.0.0.1", "localhost"}) {
          if (auto trusted = handle.allow_tls_certificate_for_host(pem, host); !trusted) return trusted;
        }
        const fw::WindowConfig config = window_config("main", g.panel_url);
        auto main = handle.build_window(config);
        if (!main) return fw::fail(main.error());
        // The handler keeps its own copy of the window handle, since the local one ends with this
        // callback. GainingFocusChecks relies on this hook, as no watch loop is started for the
        // main window here.
        main->on_window_event([w = *main](const fw::WindowEvent& event) {
          app::watch_signout_on_focus(w, g.panel_url, event);
        });
        return {};
      },
      [] { return wait_page(main_window(), g.panel_url); });
}

// The real shell, configured for the platform stand-in, run as child
// processes in the display world: the sign-in road into a signed-in panel,
// speech through the page bridge, a streamed update, and a sign-out from a
// third process that reaches two running shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e_world.hpp"
#include "support/files.hpp"
#include "support/wait.hpp"
#include "standin/demo_panel.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// The port is fixed at build time through E2E_PORT. Every address these tests open or expect
// starts from this origin.
const std::string kOrigin = "https://127.0.0.1:" + std::to_string(E2E_PORT);
const std::string kPanelQuery = "/app/tarnis?standalone=1&sv=1.0.0.2";

// Surroundings for one scenario: a folder with a recording speech command, the file it records to,
// the file the demo installer leaves behind, and the environment handed to the child processes.
struct World {
  fs::path bin = support::tmp_dir() / "e2e-bin";
  fs::path speech_record = support::tmp_dir() / "spd-say.calls";
  fs::path installer_note = support::tmp_dir() / standin::kDemoInstallerNote;
  std::vector<std::string> env;

  World() {
    e2e::write_recording_speech(bin, speech_record);
    // The paths are the same for every scenario, so leftovers must go. An old record or note would
    // otherwise pass for a result of this run.
    fs::remove(speech_record);
    fs::remove(installer_note);
    // With bin first on the PATH, the shell finds the recording spd-say before any installed one.
    env = e2e::environment_with_path_first(bin);
  }
};

bool carries_session(const standin::Received& request) {
  // A request without a Cookie header is judged like one with an empty header.
  return standin::has_session_cookie(request.header("Cookie").value_or(""));
}

// The first report of `event` from a page whose address holds `marker`.
std::optional<json> report_of(const standin::Server& server, const std::string& event,
                              const std::string& marker = "") {
  // Reports come in the order the server gives them, and missing fields read as empty text. An
  // empty marker is found in any address, so leaving it out accepts every page.
  for (const json& report : e2e::page_reports(server)) {
    if (report.value("event", "") == event && report.value("href", "").find(marker) != std::string::npos)
      return report;
  }
  return std::nullopt;
}

// One report per line, for failure messages.
std::string all_reports(const standin::Server& server) {
  std::string text;
  for (const json& report : e2e::page_reports(server)) text += report.dump() + "\n";
  return text;
}

// Leaves a screenshot of the display in SELVO_TEST_ARTIFACTS (when set) and
// checks that it is a real rendering, not one flat colour.
void save_screenshot(const std::string& name) {
  // A variable that is set but empty is treated like one that is not set, and the picture goes to
  // the temporary folder.
  const char* artifacts = std::getenv("SELVO_TEST_ARTIFACTS");
  const fs::path dir = artifacts != nullptr && *artifacts != '\0' ? fs::path(artifacts) : support::tmp_dir();
  fs::create_directories(dir);
  const fs::path png = dir / name;
  // A fatal failure returns from this function only, so the scenario that asked for the picture
  // goes on.
  ASSERT_TRUE(e2e::screenshot(png)) << "import -window root failed for " << png;
  EXPECT_GE(e2e::distinct_colours(png), 16u) << png << " looks like one flat colour, not the panel";
}

class EndToEnd : public testing::Test {
 protected:
  // Runs after the locals of the test body are gone, the Child objects among them, and also when a
  // fatal check ended the body early.
  void TearDown() override {
    EXPECT_TRUE(e2e::no_process_left()) << "a process the scenario started is still there";
  }
};

// Follows one shell from its start to its exit. The checks come after the run and work on what was
// left behind: requests at the server, page reports, the stored record, stderr, and the files of
// the speech command and the installer.
TEST_F(EndToEnd, MainRoadSignsInSpeaksStreamsAnUpdateAndEndsAfterTheInstaller) {
  World world;
  standin::Server& server = e2e::standin_server();
  // The page runs these three steps on its own and reports each one to the server, so the test
  // needs no input events.
  standin::serve_demo_panel(server, {.autorun = {"ping", "speak", "update"}});
  // The server is shared by the scenarios. The exact request counts below hold only if earlier
  // requests are dropped.
  server.clear_received();
  const std::string first_refresh = "e2e-refresh-token-main-road";
  // Must be stored before the shell starts, because the start-up reads it to sign in.
  e2e::store_shared_record("e2e-user", first_refresh);

  e2e::Child shell({E2E_PROGRAM}, world.env, "main-road");
  ASSERT_GT(shell.pid(), 0) << "cannot start " << E2E_PROGRAM;
  // The page stops at its first failed step; a page shown signed out runs none.
  const auto page_gave_up = [&] {
    return std::ranges::any_of(e2e::page_reports(server), [](const json& report) {
      // A report that lacks either field counts as a failure, as the default is false.
      return report.value("ok", false) != true || report.value("signedIn", false) != true;
    });
  };
  // Ends on either outcome, so a failed step does not cost the full 90 seconds. The result is not
  // used; the checks that follow tell which outcome it was.
  support::wait_until([&] { return !shell.running() || page_gave_up(); }, 90s);
  // Checked before the exit status, because the page reports say which step failed.
  ASSERT_FALSE(page_gave_up()) << "the page did not get through its steps\npage reports:\n"
                               << all_reports(server) << "stderr:\n" << shell.err();
  const auto status = shell.wait_for_exit(10s);
  ASSERT_EQ(status, std::optional<int>(0)) << "the shell did not end with 0 after the installer\nstderr:\n"
                                           << shell.err() << "\npage reports:\n" << all_reports(server);
  EXPECT_NE(shell.err().find("[selvo-signin] start: shared session \u2192 ticket hand-off\n"), std::string::npos)
      << shell.err();

  // Start-up: the stored refresh token is rotated, its access token buys a
  // ticket, and the window opens the hand-off page with it.
  const auto refreshes = server.received("/api/auth/refresh");
  ASSERT_EQ(refreshes.size(), 1u);
  // With exceptions turned off, a body that is not JSON gives a discarded value, which fails the
  // comparison instead of throwing.
  EXPECT_EQ(json::parse(refreshes[0].body, nullptr, false), json({{"refreshToken", first_refresh}}));
  const auto tickets = server.received("/api/sso/ticket");
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_TRUE(tickets[0].header("Authorization").value_or("").starts_with("Bearer access-"));
  const auto stored = e2e::stored_shared_record();
  ASSERT_TRUE(stored) << "the rotated record is missing";
  EXPECT_EQ(stored->user_id, "e2e-user");
  EXPECT_NE(stored->refresh_token, first_refresh) << "the refresh token was not rotated";

  // One copy of the request list. The iterators hand_off and panel point into it, so both must
  // come from this same copy.
  const auto requests = server.received();
  const auto hand_off = std::ranges::find_if(requests, [](const auto& r) { return r.path == "/api/sso/session"; });
  ASSERT_NE(hand_off, requests.end()) << "the window never opened the hand-off page";
  // The panel address travels as the value of next, percent-encoded. Its own & has to be %26; left
  // plain, sv would become a parameter of the hand-off page and be lost to the panel.
  EXPECT_TRUE(hand_off->target.find("&next=%2Fapp%2Ftarnis%3Fstandalone%3D1%26sv%3D1.0.0.2") != std::string::npos)
      << hand_off->target;
  // Searching from the hand-off onward finds the panel request that followed it. The check on the
  // range before it then rules out an earlier load, which would have been signed out.
  const auto panel = std::find_if(hand_off, requests.end(), [](const auto& r) { return r.path == "/app/tarnis"; });
  ASSERT_NE(panel, requests.end()) << "the hand-off did not continue to the panel";
  EXPECT_TRUE(carries_session(*panel)) << "the panel request after the hand-off carries no session cookie";
  EXPECT_TRUE(std::ranges::none_of(requests.begin(), hand_off, [](const auto& r) { return r.path == "/app/tarnis"; }))
      << "the panel was loaded before the hand-off";

  // The page, signed in, talked to the bridge and streamed the installer.
  const auto shown = report_of(server, "shown");
  ASSERT_TRUE(shown) << all_reports(server);
  EXPECT_EQ((*shown)["signedIn"], true);
  EXPECT_EQ((*shown)["detail"], "desktop shell");
  const auto ping = report_of(server, "ping");
  ASSERT_TRUE(ping && (*ping)["ok"] == true) << "no pong from the bridge\n" << all_reports(server);
  const auto speak = report_of(server, "speak");
  // The detail is the spoken text. Its type is checked here because the conversion to a string
  // further down throws on anything else.
  ASSERT_TRUE(speak && (*speak)["detail"].is_string()) << all_reports(server);
  const auto update = report_of(server, "update");
  ASSERT_TRUE(update && (*update)["ok"] == true) << all_reports(server);
  // The file name comes from the demo update, and the shell is expected to put it into
  // selvo-update under the temporary folder.
  const std::string installer = (support::tmp_dir() / "selvo-update" / "selvo-demo-installer.AppImage").string();
  EXPECT_EQ((*update)["detail"], installer);

  // The recording spd-say: the stop run, then the text in Persian.
  const std::string text = (*speak)["detail"];
  // The first call cancels speech still in progress. In the second, "--" ends the options, so a
  // text that starts with a hyphen is still read as text.
  const std::vector<std::vector<std::string>> expected = {{"-C"}, {"-r", "0", "-l", "fa", "--", text}};
  // Polled, because the recording command is a separate process and may write its line after the
  // page has reported.
  EXPECT_TRUE(support::wait_until([&] { return e2e::speech_calls(world.speech_record) == expected; }, 5s))
      << "spd-say calls: " << support::read_file(world.speech_record);

  // The installer is started without waiting for it: give it a moment.
  ASSERT_TRUE(support::wait_until([&] { return fs::exists(world.installer_note); }, 5s)) << "the installer never ran";
  // The note names the path it was run from, which shows that the streamed file itself was
  // started.
  EXPECT_EQ(support::read_file(world.installer_note), "ran " + installer + "\n");
}

// The entry accepts the panel address in capitals or with blanks around it,
// as the URL parser reads it; with shared sign-in off the window then opens
// that address itself.
TEST_F(EndToEnd, APanelAddressInCapitalsOrWithBlanksOpensThePanel) {
  World world;
  standin::Server& server = e2e::standin_server();
  standin::serve_demo_panel(server);
  server.clear_received();
  // The old entry is removed first. Two entries of the same name would leave it to the reader of
  // the environment which one counts.
  std::erase_if(world.env, [](const std::string& entry) { return entry.starts_with("SELVO_SHARED_SIGNIN="); });
  world.env.push_back("SELVO_SHARED_SIGNIN=0");

  const std::string upper_origin = "HTTPS://127.0.0.1:" + std::to_string(E2E_PORT);
  // The added instance parameter tells the two runs apart in reports and requests, since the
  // server is not cleared between them. The second address has blanks in front and a tab behind.
  const std::pair<std::string, std::string> cases[] = {
      {"capitals", upper_origin + kPanelQuery + "&instance=capitals"},
      {"blanks", "  " + kOrigin + kPanelQuery + "&instance=blanks\t"},
  };
  for (const auto& [name, argument] : cases) {
    SCOPED_TRACE(name);
    e2e::Child shell({E2E_PROGRAM, argument}, world.env, "first-argument-" + name);
    ASSERT_GT(shell.pid(), 0) << "cannot start " << E2E_PROGRAM;
    const std::string marker = "instance=" + name;
    EXPECT_TRUE(support::wait_until([&] { return report_of(server, "shown", marker).has_value(); }, 60s))
        << "the panel was not shown\nstderr:\n" << shell.err() << "page reports:\n" << all_reports(server);
    const auto requests = server.received("/app/tarnis");
    // Matching the end of the target also shows that the trailing tab was dropped and did not
    // become part of the last parameter.
    EXPECT_TRUE(std::ranges::any_of(requests, [&](const auto& r) { return r.target.ends_with(marker); }))
        << "no request for the panel page";
    // Stopped before the next case starts, so that one shell runs at a time.
    shell.stop();
  }
}

// Two shells share one stored sign-in, and a third process removes it. Both must notice without
// being told directly, reload their panel without the session cookie and keep running.
TEST_F(EndToEnd, ASignOutFromAThirdProcessSignsOutBothRunningShells) {
  World world;
  standin::Server& server = e2e::standin_server();
  standin::serve_demo_panel(server);
  server.clear_received();
  e2e::store_shared_record("e2e-user", "e2e-refresh-token-two-shells");

  // Each shell starts at its own panel address, so their requests tell them apart.
  const auto start_url = [](const std::string& name) { return kOrigin + kPanelQuery + "&instance=" + name; };
  // False while no report has arrived, so it can be polled. Only the first matching report counts,
  // which is the one from the start-up.
  const auto shown_signed_in = [&](const std::string& name) {
    const auto shown = report_of(server, "shown", "instance=" + name);
    return shown && (*shown)["signedIn"] == true;
  };
  e2e::Child first({E2E_PROGRAM, start_url("first")}, world.env, "first");
  ASSERT_TRUE(support::wait_until([&] { return shown_signed_in("first"); }, 60s))
      << "the first shell never showed the panel signed in\n" << first.err() << all_reports(server);
  // Started only once the first shell shows its panel, so the second finds the shared record as
  // the first left it.
  e2e::Child second({E2E_PROGRAM, start_url("second")}, world.env, "second");
  ASSERT_TRUE(support::wait_until([&] { return shown_signed_in("second"); }, 60s))
      << "the second shell never showed the panel signed in\n" << second.err() << all_reports(server);
  save_screenshot("e2e-panel-signed-in.png");

  // Read after both start-ups, because each may have replaced the refresh token. It has to be kept
  // now: the sign-out removes the record, and the logout check at the end needs this token.
  const auto shared = e2e::stored_shared_record();
  ASSERT_TRUE(shared) << "no shared record after both start-ups";
  // Index of the first request after this point. The checks below start here, since the earlier
  // panel requests carry the session cookie quite rightly.
  const size_t before = server.received().size();
  e2e::Child sign_out({E2E_PROGRAM, "--selvo-signout"}, world.env, "sign-out");
  ASSERT_EQ(sign_out.wait_for_exit(30s), std::optional<int>(0)) << sign_out.err();
  // The clock starts once the sign-out process has ended, so its own running time is not charged
  // to the shells.
  const auto signed_out_at = std::chrono::steady_clock::now();
  EXPECT_EQ(sign_out.out(), "shared sign-in: signed out (record removed)\n");

  // The watchers look every 1.5 s; clearing the data and asking for the page
  // again come on top of that.
  const auto limit = 1500ms + 500ms;
  std::map<std::string, std::chrono::milliseconds> reloaded_after;
  // Waits up to 10 seconds, well beyond the limit of 2 seconds, so that a slow reload is reported
  // with its time and not as missing.
  support::wait_until(
      [&] {
        // Each poll takes a fresh list and goes through it again from the same index. The contains
        // check keeps the first time noted for a shell, and later requests do not overwrite it.
        const auto requests = server.received();
        for (size_t i = before; i < requests.size(); ++i) {
          // Only a panel request without the session cookie proves that the sign-in data was
          // cleared before the reload.
          if (requests[i].path != "/app/tarnis" || carries_session(requests[i])) continue;
          for (const std::string name : {"first", "second"}) {
            if (!reloaded_after.contains(name) && requests[i].target.find("instance=" + name) != std::string::npos)
              reloaded_after[name] = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - signed_out_at);
          }
        }
        return reloaded_after.size() == 2;
      },
      10s);
  for (const std::string name : {"first", "second"}) {
    SCOPED_TRACE(name);
    // Must come before the subscripts below: operator[] would add a missing name with a time of
    // zero, and zero is within the limit.
    ASSERT_TRUE(reloaded_after.contains(name)) << "no panel request without the session cookie";
    EXPECT_LE(reloaded_after[name], limit) << "the shell showed the panel again only after "
                                           << reloaded_after[name].count() << " ms";
  }
  const auto all = server.received();
  // Looks at the requests after the sign-out once more for the opposite case, a panel load that
  // still had the session.
  for (size_t i = before; i < all.size(); ++i)
    EXPECT_FALSE(all[i].path == "/app/tarnis" && carries_session(all[i])) << "a panel request still signed in";
  EXPECT_NE(first.err().find("signed out elsewhere"), std::string::npos) << first.err();
  EXPECT_NE(second.err().find("signed out elsewhere"), std::string::npos) << second.err();

  EXPECT_FALSE(e2e::keyring_has_record_item()) << "the shared record is still in the keyring";
  const auto logouts = server.received("/api/auth/logout");
  // One logout for three processes: the two shells react to the missing record without sending
  // their own.
  ASSERT_EQ(logouts.size(), 1u);
  // Compared as text, so key order and spacing count. The token must be the one read before the
  // sign-out.
  EXPECT_EQ(logouts[0].body, R"({"everywhere":true,"refreshToken":")" + shared->refresh_token + R"("})");
  // Being signed out must not close a shell.
  EXPECT_TRUE(first.running() && second.running());
}

}  // namespace

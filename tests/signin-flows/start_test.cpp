// The start-up hand-off and the shared sign-out against the platform stand-in
// and the real secret store on a private bus.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "flows_support.hpp"
#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"
#include "signin/forget.hpp"
#include "signin/record.hpp"
#include "signin/shared_signin.hpp"

namespace {

using selvo::signin_app::last_seen_signout;

const std::string kUser = "user-7";
const std::string kOldToken = "old-refresh-token-0001";

// The record's refresh token now, or "<none>".
std::string stored_token() {
  const auto record = flows::stored_record();
  return record ? record->refresh_token : "<none>";
}

// Gives each test an empty store, an empty sign-in folder, a server with its own answers and no
// baseline. Tests then plant what they need, call start() and compare the address, the log line
// and what is left behind.
class Flows : public ::testing::Test {
 protected:
  void SetUp() override {
    flows::reset_server();
    flows::clear_store();
    dir_ = flows::fresh_signin_dir();
    // This variable outlives a single test. Zeroing it lets a later 0 mean that the start took no
    // baseline from the marker.
    last_seen_signout = 0;
    unsetenv("SELVO_SHARED_SIGNIN");
  }
  // Runs after a failed assertion too. SetUp does not clear SELVO_SIGNIN_DIR, so without this a
  // planted folder's path would reach the next test.
  void TearDown() override {
    unsetenv("SELVO_SHARED_SIGNIN");
    unsetenv("SELVO_SIGNIN_DIR");
  }

  std::string origin() const { return flows::server().origin(); }
  // The query and the fragment are there on purpose: their ?, =, & and # must survive as escaped
  // text inside the hand-off address.
  std::string start_url() const { return origin() + "/app/tarnis?standalone=1&sv=1.0.0.2#top"; }

  // Runs the start and gives its result and what it logged.
  std::pair<std::string, std::string> start(const selvo::Settings& settings) {
    // The capture spans just this one call, so the log can be compared whole: an extra line fails
    // the test as surely as a wrong one.
    testing::internal::CaptureStderr();
    std::string address = selvo::signin_app::start_shared_signin(settings, start_url());
    return {address, testing::internal::GetCapturedStderr()};
  }
  std::pair<std::string, std::string> start() { return start(flows::settings_for(flows::server())); }

  // For example, own_signin("busy") gives "[selvo-signin] start: own sign-in (busy)" and a
  // newline.
  static std::string own_signin(const char* word) {
    return std::string("[selvo-signin] start: own sign-in (") + word + ")\n";
  }

  std::filesystem::path dir_;
};

// The value " 0 " has blanks around it, so the switch must be recognised despite them. The
// marker's 500 must not become the baseline either: switched off means that not even the folder is
// consulted.
TEST_F(Flows, DisabledTouchesNothing) {
  flows::store_record(kUser, kOldToken);
  flows::write_marker(dir_, "500\n");
  flows::hold_lock(dir_);  // a lock would make any attempt wait and fail
  setenv("SELVO_SHARED_SIGNIN", " 0 ", 1);
  const auto [address, log] = start();
  EXPECT_EQ(address, start_url());
  EXPECT_EQ(log, "[selvo-signin] start: off\n");
  EXPECT_EQ(last_seen_signout, 0);
  EXPECT_EQ(stored_token(), kOldToken);
  EXPECT_TRUE(flows::server().received().empty());
}

// The lock was written a moment ago, so it is not stale and the start gives up waiting for it. The
// baseline is still taken, which shows that reading the marker does not depend on getting the
// lock; the blank before 1234 is tolerated.
TEST_F(Flows, BusyKeepsTheRecordButTakesTheBaseline) {
  flows::store_record(kUser, kOldToken);
  flows::write_marker(dir_, " 1234\n");
  flows::hold_lock(dir_);
  const auto [address, log] = start();
  EXPECT_EQ(address, start_url());
  EXPECT_EQ(log, own_signin("busy"));
  EXPECT_EQ(last_seen_signout, 1234);
  EXPECT_EQ(stored_token(), kOldToken);
  EXPECT_TRUE(flows::lock_file_exists(dir_)) << "someone else's lock is not ours to remove";
  EXPECT_TRUE(flows::server().received().empty());
}

// With no record there is nothing to refresh, yet the baseline is taken and the lock, once
// acquired, must be gone on this early way out too.
TEST_F(Flows, NoRecordSendsNothingAndReleasesTheLock) {
  flows::write_marker(dir_, "77\n");
  const auto [address, log] = start();
  EXPECT_EQ(address, start_url());
  EXPECT_EQ(log, own_signin("no-record"));
  EXPECT_EQ(last_seen_signout, 77);
  EXPECT_FALSE(flows::lock_file_exists(dir_));
  EXPECT_TRUE(flows::server().received().empty());
}

// A start leaves an item it cannot use where it is, whereas the sign-out deletes such an item.
TEST_F(Flows, InvalidRecordIsNoRecordAndStaysInPlace) {
  flows::store_text(R"({"v":2,"user_id":"u","refresh_token":"old-refresh-token-0001"})");
  const auto [address, log] = start();
  EXPECT_EQ(log, own_signin("no-record"));
  EXPECT_TRUE(flows::store_has_item());
}

TEST_F(Flows, RefusedRefreshDeletesTheRecord) {
  for (int status : {401, 403}) {
    // Stored anew on each pass, because the refusal of the pass before has deleted it.
    flows::store_record(kUser, kOldToken);
    flows::server().respond("/api/auth/refresh", {.status = status, .body = "{}"});
    const auto [address, log] = start();
    EXPECT_EQ(address, start_url());
    EXPECT_EQ(log, own_signin("refused")) << status;
    EXPECT_FALSE(flows::store_has_item()) << status;
    EXPECT_TRUE(flows::server().received("/api/sso/ticket").empty());
  }
  EXPECT_FALSE(flows::lock_file_exists(dir_));
}

TEST_F(Flows, RefreshThatIsNotAnAnswerIsOfflineAndKeepsTheRecord) {
  struct Case {
    int status;
    std::string body;
  };
  // The first two fail by status and the rest by content: no JSON, a token that is a number, a
  // missing refreshToken, and an array in place of an object. None is a clear refusal like 401 or
  // 403, so the record must survive them all.
  const Case cases[] = {
      {500, "{}"},
      {404, "{}"},
      {200, "not json"},
      {200, R"({"token":5,"refreshToken":"rotated-refresh-token-1"})"},
      {200, R"({"token":"access-1"})"},
      {200, R"(["access-1","rotated-refresh-token-1"])"},
  };
  for (const auto& c : cases) {
    flows::store_record(kUser, kOldToken);
    flows::server().respond("/api/auth/refresh", {.status = c.status, .body = c.body});
    const auto [address, log] = start();
    EXPECT_EQ(address, start_url()) << c.body;
    EXPECT_EQ(log, own_signin("offline")) << c.status << " " << c.body;
    EXPECT_EQ(stored_token(), kOldToken) << c.body;
  }
  // Covers all the passes above: without a usable refresh, no ticket is asked for.
  EXPECT_TRUE(flows::server().received("/api/sso/ticket").empty());

  // Here no answer comes at all. The marker is planted only now, so 99 shows that the baseline is
  // taken even when the platform cannot be reached.
  flows::write_marker(dir_, "99\n");
  const auto [address, log] = start(flows::unreachable_settings());
  EXPECT_EQ(log, own_signin("offline"));
  EXPECT_EQ(stored_token(), kOldToken);
  EXPECT_EQ(last_seen_signout, 99);
}

// The new token is 15 bytes long and is turned down as record content. The old record stays, and
// no ticket is requested: the rotated record has to be stored before the start goes on.
TEST_F(Flows, RotatedTokenThatFailsTheRulesIsNoVaultAndKeepsTheOldOne) {
  flows::store_record(kUser, kOldToken);
  flows::server().respond("/api/auth/refresh", {.body = R"({"token":"access-1","refreshToken":"short-15-bytes!"})"});
  const auto [address, log] = start();
  EXPECT_EQ(address, start_url());
  EXPECT_EQ(log, own_signin("no-vault"));
  EXPECT_EQ(stored_token(), kOldToken);
  EXPECT_TRUE(flows::server().received("/api/sso/ticket").empty());
}

// By the time the ticket is refused the refresh has succeeded, so what gets deleted is the rotated
// record. The single refresh shows that the refusal is not answered with another try.
TEST_F(Flows, RefusedTicketDeletesTheRotatedRecord) {
  flows::store_record(kUser, kOldToken);
  flows::server().respond("/api/sso/ticket", {.status = 403, .body = "{}"});
  const auto [address, log] = start();
  EXPECT_EQ(address, start_url());
  EXPECT_EQ(log, own_signin("refused"));
  EXPECT_FALSE(flows::store_has_item());
  EXPECT_EQ(flows::server().received("/api/auth/refresh").size(), 1u);
}

TEST_F(Flows, TicketOutageKeepsTheRotatedRecord) {
  flows::store_record(kUser, kOldToken);
  flows::server().respond("/api/auth/refresh",
                          {.body = R"({"token":"access-1","refreshToken":"rotated-refresh-token-1"})"});
  // The record is not stored again between passes, so the second one starts from the rotated token
  // that the first left. The body "{}" comes with status 502; the ticket "short" comes with 200
  // and still counts as an outage, not a refusal.
  for (const char* body : {"{}", R"({"ticket":"short"})"}) {
    flows::server().respond("/api/sso/ticket", {.status = std::string(body) == "{}" ? 502 : 200, .body = body});
    const auto [address, log] = start();
    EXPECT_EQ(address, start_url());
    EXPECT_EQ(log, own_signin("offline")) << body;
    EXPECT_EQ(stored_token(), "rotated-refresh-token-1");
  }
}

TEST_F(Flows, SuccessHandsOffAFreshTicketAndStoresTheRotatedRecord) {
  flows::store_record(kUser, kOldToken);
  flows::write_marker(dir_, "4242\n");
  // The extra member "x" must be ignored, not make the answer invalid.
  flows::server().respond("/api/auth/refresh",
                          {.body = R"({"token":"access-fresh-1","refreshToken":"rotated-refresh-token-1","x":1})"});
  const auto [address, log] = start();
  EXPECT_EQ(log, "[selvo-signin] start: shared session \u2192 ticket hand-off\n");
  EXPECT_EQ(last_seen_signout, 4242);
  EXPECT_FALSE(flows::lock_file_exists(dir_));

  const std::string prefix = origin() + "/api/sso/session?ticket=";
  // The start address without its origin, percent-encoded: "/app/tarnis?standalone=1" becomes
  // "%2Fapp%2Ftarnis%3Fstandalone%3D1", and "#top" becomes "%23top". Unescaped, the & would end
  // the next parameter early and the # would cut it off.
  const std::string suffix = "&next=%2Fapp%2Ftarnis%3Fstandalone%3D1%26sv%3D1.0.0.2%23top";
  ASSERT_TRUE(address.starts_with(prefix)) << address;
  ASSERT_TRUE(address.ends_with(suffix)) << address;
  // The ticket is whatever lies between prefix and suffix. It must still be open, since the start
  // only hands it over and redeeming it is left to whoever loads the address.
  const std::string ticket = address.substr(prefix.size(), address.size() - prefix.size() - suffix.size());
  EXPECT_TRUE(flows::server().ticket_is_open(ticket)) << ticket;

  const auto record = flows::stored_record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->user_id, kUser);
  EXPECT_EQ(record->refresh_token, "rotated-refresh-token-1");
  EXPECT_GT(record->updated_at, 0);

  const auto refresh = flows::server().received("/api/auth/refresh");
  ASSERT_EQ(refresh.size(), 1u);
  // The old token travels in the body and no Authorization header goes with it; the ticket request
  // below carries the access token that this refresh returned.
  EXPECT_EQ(refresh[0].body, R"({"refreshToken":")" + kOldToken + R"("})");
  EXPECT_EQ(refresh[0].header_count("Authorization"), 0u);
  EXPECT_EQ(refresh[0].header("User-Agent"), "SelvoDesktop-Signin/0.1.0");
  const auto minted = flows::server().received("/api/sso/ticket");
  ASSERT_EQ(minted.size(), 1u);
  EXPECT_EQ(minted[0].header("Authorization"), "Bearer access-fresh-1");
}

TEST_F(Flows, AFolderOthersCanWriteToLeavesThePanelToItsOwnSignin) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  flows::store_record(kUser, kOldToken);
  const flows::PlantedFolder planted(flows::PlantedFolder::Owner::AnotherUser);
  // planted lives until the end of the test body, so the folder exists for as long as the start
  // may look at it.
  setenv("SELVO_SIGNIN_DIR", planted.folder.c_str(), 1);  // as a session without XDG_RUNTIME_DIR finds it
  const auto [address, log] = start();
  EXPECT_EQ(address, start_url());
  EXPECT_EQ(log, "[selvo-signin] start: own sign-in (" + planted.problem() + ")\n");
  // The planted marker links to a file holding 4242, so a start that followed the link would show
  // 4242 here, not 0.
  EXPECT_EQ(last_seen_signout, 0) << "the marker is not read through the planted link";
  EXPECT_EQ(stored_token(), kOldToken);
  EXPECT_TRUE(flows::server().received().empty());
  EXPECT_EQ(support::read_file(planted.victim), "4242\n");
}

// The shared sign-out, called as every app and the command line call it.
class ForgetEverywhere : public Flows {
 protected:
  // The outer result tells whether the sign-out succeeded, the inner bool whether a valid record
  // was removed. Tests therefore check removed first and *removed after it.
  std::expected<bool, signin::SigninError> forget(const selvo::Settings& settings) {
    return signin::forget_everywhere(
        signin::shared_signin(settings.app_host_origin, {.ca_file = flows::server().ca_file().string()}));
  }
  std::expected<bool, signin::SigninError> forget() { return forget(flows::settings_for(flows::server())); }
};

TEST_F(ForgetEverywhere, NoRecordSendsNothingButStillRaisesTheMarker) {
  // Taken before the call, so a marker at or above it must have been written by this sign-out.
  const int64_t before = signin::now_ms();
  const auto removed = forget();
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  EXPECT_TRUE(flows::server().received().empty());
  EXPECT_GE(signin::read_signed_out_at(dir_), before);
  EXPECT_FALSE(flows::lock_file_exists(dir_));
}

TEST_F(ForgetEverywhere, InvalidItemIsDeletedWithoutARequest) {
  // Bad content, and a secret that is not text at all.
  const std::string texts[] = {R"({"v":2,"user_id":"u","refresh_token":"old-refresh-token-0001"})",
                               "\xFF\xFE" + kOldToken};
  for (const auto& text : texts) {
    flows::store_text(text);
    // Removed on each pass; otherwise the marker of the first pass would satisfy the check in the
    // second.
    std::filesystem::remove(dir_ / "signed-out-at");
    const auto removed = forget();
    ASSERT_TRUE(removed) << removed.error().word();
    EXPECT_FALSE(*removed);
    EXPECT_FALSE(flows::store_has_item());
    EXPECT_TRUE(flows::server().received().empty());
    EXPECT_GT(signin::read_signed_out_at(dir_), 0);
  }
}

TEST_F(ForgetEverywhere, MarkerOnlyEverGrows) {
  // About eleven and a half days ahead in milliseconds. The current time is then below the marker,
  // so each sign-out must add 1 to the old value instead of writing the clock.
  const int64_t future = signin::now_ms() + 1'000'000'000;
  flows::write_marker(dir_, std::to_string(future) + "\n");
  ASSERT_TRUE(forget());
  EXPECT_EQ(signin::read_signed_out_at(dir_), future + 1);
  ASSERT_TRUE(forget());
  EXPECT_EQ(signin::read_signed_out_at(dir_), future + 2);

  // The largest int64_t cannot grow by 1 without overflowing, so the marker stays at that value
  // and the sign-out still succeeds.
  flows::write_marker(dir_, "9223372036854775807\n");
  ASSERT_TRUE(forget());
  EXPECT_EQ(signin::read_signed_out_at(dir_), INT64_MAX);
}

// Even in a folder of our own, the marker is never written through a link
// or into anything but a file of ours; whatever stands at its name gives way
// to a fresh marker, so the sign-out is announced all the same.
TEST_F(ForgetEverywhere, WhateverStandsAtTheMarkersNameGivesWayToAFreshMarker) {
  namespace fs = std::filesystem;
  const fs::path victim = fs::path(std::getenv("HOME")) / ".profile";
  const fs::path marker = dir_ / "signed-out-at";
  struct Case {
    const char* what;
    bool needs_root;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a symbolic link", false, [&] { fs::create_symlink(victim, marker); }},
      {"a hard link", false, [&] { fs::create_hard_link(victim, marker); }},
      {"a FIFO", false, [&] { ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); }},
      {"an empty folder", false, [&] { fs::create_directory(marker); }},
      {"another user's file", true,
       [&] {
         support::write_file(marker, "4242\n");
         ASSERT_EQ(::chown(marker.c_str(), 65534, 65534), 0);
       }},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    if (c.needs_root && !root) continue;
    // Each pass starts from a known victim and a free name. Removing a link takes away the link
    // itself, not the file it leads to.
    support::write_file(victim, "4242\n");
    fs::remove_all(marker);
    c.plant();
    const int64_t before = signin::now_ms();
    ASSERT_TRUE(forget()) << c.what;
    EXPECT_EQ(support::read_file(victim), "4242\n") << c.what;
    // Planting the hard link raised the count to 2. A count of 1 shows that the marker's name was
    // detached from the victim, not rewritten in place.
    EXPECT_EQ(fs::hard_link_count(victim), 1u) << c.what;
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link left in place would fail the regular-file
    // check below.
    ASSERT_EQ(::lstat(marker.c_str(), &info), 0) << c.what;
    EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1) << c.what;
    EXPECT_GE(signin::read_signed_out_at(dir_), before) << c.what;
  }

  // A folder with something in it is not emptied: that marker cannot be written.
  fs::remove_all(marker);
  fs::create_directory(marker);
  support::write_file(marker / "kept", "x");
  // The sign-out reports success even though this marker could not be written.
  ASSERT_TRUE(forget());
  EXPECT_EQ(support::read_file(marker / "kept"), "x");
  // The skip comes last, so without root the other cases and the check above have already run.
  if (!root) GTEST_SKIP() << "the case of another user's file needs root";
}

// Bodies are compared as exact strings, so the order of the members and the absence of blanks
// matter too.
TEST_F(ForgetEverywhere, TellsThePlatformWithTheExactBody) {
  flows::store_record(kUser, kOldToken);
  const auto removed = forget();
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(flows::store_has_item());
  const auto logout = flows::server().received("/api/auth/logout");
  ASSERT_EQ(logout.size(), 1u);
  EXPECT_EQ(logout[0].body, R"({"everywhere":true,"refreshToken":")" + kOldToken + R"("})");
  EXPECT_EQ(logout[0].header("Content-Type"), "application/json");
  EXPECT_EQ(logout[0].header_count("Authorization"), 0u);
}

TEST_F(ForgetEverywhere, PlatformRefusingOrUnreachableStillSignsOut) {
  flows::store_record(kUser, kOldToken);
  flows::server().respond("/api/auth/logout", {.status = 401, .body = "{}"});
  auto removed = forget();
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(flows::store_has_item());

  flows::store_record(kUser, kOldToken);
  // Clears the marker of the first sign-out, so a value above 0 can only come from the unreachable
  // one.
  std::filesystem::remove(dir_ / "signed-out-at");
  removed = forget(flows::unreachable_settings());
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(flows::store_has_item());
  EXPECT_GT(signin::read_signed_out_at(dir_), 0);
}

// Unlike an unreachable platform, a held lock makes the sign-out fail. The marker stays at 5, so
// other apps are not told of a sign-out that did not happen.
TEST_F(ForgetEverywhere, HeldLockIsBusyAndChangesNothing) {
  flows::store_record(kUser, kOldToken);
  flows::write_marker(dir_, "5\n");
  flows::hold_lock(dir_);
  const auto removed = forget();
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().word(), "busy");
  EXPECT_EQ(stored_token(), kOldToken);
  EXPECT_EQ(signin::read_signed_out_at(dir_), 5);
  EXPECT_TRUE(flows::server().received().empty());
}

}  // namespace

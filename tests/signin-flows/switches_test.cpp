// The sign-in switches as whole processes, with no display anywhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "flows_support.hpp"
#include "signin/dir.hpp"
#include "signin/record.hpp"

namespace {

const std::string kToken = "switch-refresh-token-01";

class Switches : public ::testing::Test {
 protected:
  void SetUp() override {
    flows::reset_server();
    flows::clear_store();
    dir_ = flows::fresh_signin_dir();
  }

  flows::Ran run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    return flows::run_switches(args, env);
  }

  std::filesystem::path dir_;
};

TEST_F(Switches, StateQueryReadsTheStoreOnly) {
  struct Case {
    std::vector<std::string> args;
    bool record;
    std::map<std::string, std::string> env;
    const char* line;
  };
  const Case cases[] = {
      {{"--selvo-signin-state"}, true, {}, "shared sign-in: signed in\n"},
      {{"--selvo-signin-state"}, false, {}, "shared sign-in: signed out\n"},
      {{"--selvo-signin-state", "--selvo-signin-state"}, true, {}, "shared sign-in: signed in\n"},
      // Both switches: the query wins and the record survives, in either order.
      {{"--selvo-signout", "--selvo-signin-state"}, true, {}, "shared sign-in: signed in\n"},
      {{"--selvo-signin-state", "--selvo-signout"}, true, {}, "shared sign-in: signed in\n"},
      {{"--selvo-signin-state"}, true, {{"SELVO_SHARED_SIGNIN", "0"}}, "shared sign-in: signed in\n"},
      // A store that cannot be reached reads as signed out, not as a failure.
      {{"--selvo-signin-state"},
       true,
       {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
       "shared sign-in: signed out\n"},
  };
  for (const auto& c : cases) {
    flows::clear_store();
    if (c.record) flows::store_record("user-1", kToken);
    const auto ran = run(c.args, c.env);
    EXPECT_EQ(ran.status, 0) << c.args[0];
    EXPECT_EQ(ran.out, c.line) << c.args[0];
    EXPECT_EQ(ran.err, "") << c.args[0];
    EXPECT_EQ(flows::store_has_item(), c.record);
  }
  EXPECT_TRUE(flows::server().received().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "signed-out-at"));
}

TEST_F(Switches, SignoutRemovesTheRecordAndRaisesTheMarker) {
  flows::store_record("user-1", kToken);
  auto ran = run({"https://127.0.0.1/app/tarnis", "--selvo-signout"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_FALSE(flows::store_has_item());
  EXPECT_EQ(flows::server().received("/api/auth/logout").size(), 1u);
  const int64_t first = signin::read_signed_out_at(dir_);
  EXPECT_GT(first, 0);

  // No record, turned off for the app, switch repeated: still a sign-out.
  ran = run({"--selvo-signout", "--selvo-signout"}, {{"SELVO_SHARED_SIGNIN", "0"}});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "shared sign-in: signed out (no record)\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_GT(signin::read_signed_out_at(dir_), first);
}

// A second item of the record (an older app's without "target", or a good
// one beside a damaged one) must not keep the account signed in, nor may a
// damaged item, whatever its secret holds, keep the sign-out from its end.
TEST_F(Switches, SignoutRemovesEveryItemOfTheRecord) {
  const std::string older = R"({"v":1,"user_id":"older-app","refresh_token":")" + kToken + R"("})";
  const std::string not_text = R"({"v":1,"user_id":"user-1","refresh_token":")" + kToken + "\xFF\"}";
  struct Case {
    std::string ours;
    bool beside_older;
    const char* before;  // our item is the one read first
    const char* line;
  };
  const Case cases[] = {
      {R"({"v":1,"user_id":"user-1","refresh_token":")" + kToken + R"("})", true, "shared sign-in: signed in\n",
       "shared sign-in: signed out (record removed)\n"},
      {R"({"v":2,"user_id":"user-1","refresh_token":")" + kToken + R"("})", true, "shared sign-in: signed out\n",
       "shared sign-in: signed out (no record)\n"},
      {not_text, true, "shared sign-in: signed out\n", "shared sign-in: signed out (no record)\n"},
      {not_text, false, "shared sign-in: signed out\n", "shared sign-in: signed out (no record)\n"},
  };
  for (const auto& c : cases) {
    flows::clear_store();
    std::filesystem::remove(dir_ / "signed-out-at");
    if (c.beside_older) flows::plant_item({"service", "selvo.desktop.signin", "username", "shared"}, older);
    flows::plant_item({"service", "selvo.desktop.signin", "username", "shared", "target", "default", "application",
                       "selvo-shared-signin"},
                      c.ours);
    ASSERT_EQ(run({"--selvo-signin-state"}).out, c.before);

    const auto ran = run({"--selvo-signout"});
    EXPECT_EQ(ran.status, 0) << c.line;
    EXPECT_EQ(ran.out, c.line);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(run({"--selvo-signin-state"}).out, "shared sign-in: signed out\n") << c.line;
    EXPECT_FALSE(flows::store_has_item());
    EXPECT_GT(signin::read_signed_out_at(dir_), 0) << "the other apps are told";
  }
}

TEST_F(Switches, SignoutFailureGoesToStandardErrorWithStatus2) {
  flows::store_record("user-1", kToken);
  flows::hold_lock(dir_);
  const auto ran = run({"--selvo-signout"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_TRUE(flows::store_has_item());
}

// A dead holder's lock dated an hour ahead (a hardware clock corrected at
// boot) is stale, not a lock that wedges every sign-out for an hour.
TEST_F(Switches, SignoutTakesOverALockDatedFarAhead) {
  flows::store_record("user-1", kToken);
  flows::hold_lock(dir_);
  const auto hour_ahead = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
  std::filesystem::last_write_time(dir_ / "device.lock", hour_ahead);
  const auto ran = run({"--selvo-signout"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_FALSE(flows::store_has_item());
  EXPECT_FALSE(flows::lock_file_exists(dir_));
}

// A marker file of gigabytes is no marker and is never read whole.
TEST_F(Switches, SignoutOverAHugeMarkerStaysSmall) {
  flows::write_marker(dir_, "42\n");
  std::filesystem::resize_file(dir_ / "signed-out-at", std::uintmax_t{2} << 30);  // sparse
  const int64_t before = signin::now_ms();
  const auto ran = run({"--selvo-signout"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "shared sign-in: signed out (no record)\n");
  EXPECT_LT(ran.peak_memory_kib, 256 * 1024) << "a quarter of a GiB, far from the file's 2 GiB";
  EXPECT_GE(signin::read_signed_out_at(dir_), before);
  EXPECT_LT(std::filesystem::file_size(dir_ / "signed-out-at"), 32u);
}

TEST_F(Switches, NearMissesAreNoSwitch) {
  flows::store_record("user-1", kToken);
  for (const char* arg : {"--SELVO-SIGNOUT", "--selvo-signout=1", "--selvo-signin", "-selvo-signout", ""}) {
    const auto ran = run({arg});
    EXPECT_EQ(ran.status, 3) << arg;
    EXPECT_EQ(ran.out, "no switch\n") << arg;
  }
  EXPECT_TRUE(flows::store_has_item());
}

// The sign-out cannot use such a folder and says so; the state is the
// keyring's alone and is answered whatever the folder.
TEST_F(Switches, AFolderOthersCanWriteToFailsTheSignoutButNotTheState) {
  for (const auto owner : {flows::PlantedFolder::Owner::UsButGroupWritable, flows::PlantedFolder::Owner::AnotherUser}) {
    if (owner == flows::PlantedFolder::Owner::AnotherUser && ::geteuid() != 0) {
      GTEST_SKIP() << "needs root to give a folder to another user";
    }
    flows::store_record("user-1", kToken);
    const flows::PlantedFolder planted(owner);
    auto ran = run({"--selvo-signout"}, planted.session());
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "shared sign-in: sign-out failed (" + planted.problem() + ")\n");
    ran = run({"--selvo-signin-state"}, planted.session());
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "shared sign-in: signed in\n");
    EXPECT_EQ(ran.err, "");
    flows::clear_store();
    ran = run({"--selvo-signin-state"}, planted.session());
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "shared sign-in: signed out\n");

    EXPECT_EQ(support::read_file(planted.victim), "4242\n");
    EXPECT_TRUE(flows::server().received().empty());
  }
}

}  // namespace

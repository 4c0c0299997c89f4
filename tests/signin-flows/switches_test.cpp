// The sign-in switches as whole processes, with no display anywhere.
#include <gtest/gtest.h>

#include "flows_support.hpp"
#include "signin/dir.hpp"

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
// one beside a damaged one) must not keep the account signed in.
TEST_F(Switches, SignoutRemovesEveryItemOfTheRecord) {
  const std::string older = R"({"v":1,"user_id":"older-app","refresh_token":")" + kToken + R"("})";
  struct Case {
    std::string ours;
    const char* before;  // our item is the one read first
    const char* line;
  };
  const Case cases[] = {
      {R"({"v":1,"user_id":"user-1","refresh_token":")" + kToken + R"("})", "shared sign-in: signed in\n",
       "shared sign-in: signed out (record removed)\n"},
      {R"({"v":2,"user_id":"user-1","refresh_token":")" + kToken + R"("})", "shared sign-in: signed out\n",
       "shared sign-in: signed out (no record)\n"},
  };
  for (const auto& c : cases) {
    flows::clear_store();
    flows::plant_item({"service", "selvo.desktop.signin", "username", "shared"}, older);
    flows::plant_item({"service", "selvo.desktop.signin", "username", "shared", "target", "default", "application",
                       "selvo-shared-signin"},
                      c.ours);
    ASSERT_EQ(run({"--selvo-signin-state"}).out, c.before);

    EXPECT_EQ(run({"--selvo-signout"}).out, c.line);
    EXPECT_EQ(run({"--selvo-signin-state"}).out, "shared sign-in: signed out\n") << c.line;
    EXPECT_FALSE(flows::store_has_item());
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

TEST_F(Switches, NearMissesAreNoSwitch) {
  flows::store_record("user-1", kToken);
  for (const char* arg : {"--SELVO-SIGNOUT", "--selvo-signout=1", "--selvo-signin", "-selvo-signout", ""}) {
    const auto ran = run({arg});
    EXPECT_EQ(ran.status, 3) << arg;
    EXPECT_EQ(ran.out, "no switch\n") << arg;
  }
  EXPECT_TRUE(flows::store_has_item());
}

TEST_F(Switches, AFolderOthersCanWriteToMakesBothSwitchesFail) {
  for (const auto owner : {flows::PlantedFolder::Owner::AnotherUser, flows::PlantedFolder::Owner::UsButGroupWritable}) {
    flows::store_record("user-1", kToken);
    const flows::PlantedFolder planted(owner);
    auto ran = run({"--selvo-signout"}, planted.session());
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "shared sign-in: sign-out failed (" + planted.problem() + ")\n");
    ran = run({"--selvo-signin-state"}, planted.session());
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "shared sign-in: state unknown (" + planted.problem() + ")\n");

    EXPECT_EQ(support::read_file(planted.victim), "4242\n");
    EXPECT_TRUE(flows::store_has_item()) << "nothing is done at all";
    EXPECT_TRUE(flows::server().received().empty());
  }
}

}  // namespace

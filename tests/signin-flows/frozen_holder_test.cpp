// A lock holder frozen past the stale age loses its lock to a takeover, as
// the lock's rules say; a sign-out elsewhere then succeeds. Once the holder
// runs again it must not write what it had prepared: the user stays signed
// out. Each case freezes a real process for over 20 s, so ctest runs each
// in a world of its own, side by side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flows_support.hpp"
#include "signin/http.hpp"
#include "support/files.hpp"
#include "support/wait.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Frozen {
  int holder_status = -1;
  std::string holder_out, holder_err;
  flows::Ran signout;
};

double age_seconds(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return -1;
  const auto modified = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now - modified).count();
}

// Runs the holder driver with `args` until it stops itself at its
// `stop_at`-th use of the secret store, waits there until its lock file is
// past the stale age, runs the sign-out switch, and lets the holder go on.
Frozen freeze_through_signout(const std::vector<std::string>& args, int stop_at, const fs::path& dir) {
  Frozen frozen;
  const fs::path out = support::tmp_dir() / "holder.out", err = support::tmp_dir() / "holder.err";
  std::vector<std::string> argv = {HOLDER_DRIVER};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = support::environment_with({{"SELVO_TEST_ORIGIN", flows::server().origin()},
                                                            {"SELVO_TEST_CA", flows::server().ca_file().string()},
                                                            {"SELVO_TEST_STOP_AT", std::to_string(stop_at)}});
  std::vector<char*> arg_ptrs, env_ptrs;
  for (auto& text : argv) arg_ptrs.push_back(text.data());
  for (auto& text : env) env_ptrs.push_back(text.data());
  arg_ptrs.push_back(nullptr);
  env_ptrs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A group of its own, whose parent (this test) stays in the session: were
  // the holder in the group of whoever started the tests, and that group
  // orphaned while the holder is stopped, the kernel would hang it up.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, arg_ptrs[0], &actions, &attributes, arg_ptrs.data(), env_ptrs.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "the holder did not start";
    return frozen;
  }

  int status = 0;
  if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
    ADD_FAILURE() << "the holder ended before it stopped: " << support::read_file(err);
    return frozen;
  }
  const fs::path lock = dir / "device.lock";
  EXPECT_GE(age_seconds(lock), 0) << "the holder stopped while holding the lock";
  // Its heartbeat is frozen with it; real time runs on.
  EXPECT_TRUE(support::wait_until([&] { return age_seconds(lock) > 20.5; }, 40s));
  frozen.signout = flows::run_switches({"--selvo-signout"});

  ::kill(pid, SIGCONT);
  pid_t waited = 0;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(waited, pid) << std::strerror(errno);
  EXPECT_FALSE(WIFSIGNALED(status)) << "the holder died of signal " << WTERMSIG(status);
  frozen.holder_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  frozen.holder_out = support::read_file(out);
  frozen.holder_err = support::read_file(err);
  return frozen;
}

class FrozenHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    flows::reset_server();
    flows::clear_store();
    dir_ = flows::fresh_signin_dir();
  }
  fs::path dir_;
};

// Frozen after the refresh, with the rotated record about to be stored.
TEST_F(FrozenHolder, StartUpStoresNoRotatedRecordAfterASignout) {
  flows::store_record("user-7", "old-refresh-token-0001");
  const Frozen frozen = freeze_through_signout({"start"}, 2, dir_);
  EXPECT_EQ(frozen.signout.status, 0);
  EXPECT_EQ(frozen.signout.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_EQ(frozen.holder_status, 0);
  EXPECT_EQ(frozen.holder_err, "[selvo-signin] start: own sign-in (busy)\n");
  EXPECT_EQ(frozen.holder_out, flows::server().origin() + "/app/tarnis\n");
  EXPECT_EQ(flows::server().received("/api/auth/refresh").size(), 1u) << "frozen after the refresh";
  EXPECT_FALSE(flows::store_has_item()) << "signed in again after a successful sign-out";
}

// Frozen after the platform's session came back, with the record to store.
TEST_F(FrozenHolder, MintStoresNoRecordAfterASignout) {
  const Frozen frozen = freeze_through_signout({"mint", "access-token-1"}, 1, dir_);
  EXPECT_EQ(frozen.signout.status, 0);
  EXPECT_EQ(frozen.signout.out, "shared sign-in: signed out (no record)\n");
  EXPECT_EQ(frozen.holder_err, "[selvo-signin] mint: busy\n");
  EXPECT_EQ(frozen.holder_out, "busy\n");
  EXPECT_EQ(flows::server().received("/api/sso/client-session").size(), 1u) << "frozen after the session came";
  EXPECT_FALSE(flows::store_has_item()) << "signed in again after a successful sign-out";
}

TEST_F(FrozenHolder, ShareStoresNoRecordAfterASignout) {
  const auto client =
      signin::signin_http_client(flows::server().origin(), {.ca_file = flows::server().ca_file().string()});
  const auto ticket = signin::mint_ticket(client, "access-token-1");
  ASSERT_TRUE(ticket);
  const Frozen frozen = freeze_through_signout({"share", *ticket}, 1, dir_);
  EXPECT_EQ(frozen.signout.status, 0);
  EXPECT_EQ(frozen.signout.out, "shared sign-in: signed out (no record)\n");
  EXPECT_EQ(frozen.holder_err, "[selvo-signin] adopt: busy\n");
  EXPECT_EQ(frozen.holder_out, "busy\n");
  EXPECT_FALSE(flows::server().ticket_is_open(*ticket)) << "frozen after the ticket was redeemed";
  EXPECT_FALSE(flows::store_has_item()) << "signed in again after a successful sign-out";
}

}  // namespace

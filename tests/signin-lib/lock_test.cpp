#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "signin/lock.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// An empty sign-in folder of our own.
fs::path fresh_dir(const char* name) {
  const fs::path dir = fs::path(std::getenv("TMPDIR")) / name;
  fs::remove_all(dir);
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::owner_all);
  return dir;
}

void age_file(const fs::path& file, int seconds_back) {
  struct timeval now {};
  ::gettimeofday(&now, nullptr);
  now.tv_sec -= seconds_back;
  const struct timeval times[2] = {now, now};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts the contender with `args`, its standard input from `stdin_fd` when given.
pid_t spawn_contender(std::vector<std::string> args, int stdin_fd = -1) {
  args.insert(args.begin(), LOCK_CONTENDER);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int exit_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DeviceLock, CreatesTheFileWithThePidAndRemovesItOnRelease) {
  const fs::path dir = fresh_dir("lock-basic") / "nested";
  {
    auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(3));
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->owned());
    std::ifstream file(dir / "device.lock");
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);

    // A second holder in the same process is shut out too.
    auto second = signin::acquire_device_lock(dir, std::chrono::milliseconds(100));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind, signin::LockError::Kind::Busy);

    signin::DeviceLock moved = std::move(*lock);
    EXPECT_FALSE(lock->owned());
    EXPECT_TRUE(fs::exists(dir / "device.lock"));
  }
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST(DeviceLock, FreshFileOfAnotherHolderGivesBusyAfterTheWait) {
  const fs::path dir = fresh_dir("lock-fresh");
  std::ofstream(dir / "device.lock") << "1\n";
  age_file(dir / "device.lock", 10);
  const auto start = Clock::now();
  auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(3));
  const double waited = seconds_since(start);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind, signin::LockError::Kind::Busy);
  EXPECT_GE(waited, 2.9);
  EXPECT_LT(waited, 6.0);
  EXPECT_TRUE(fs::exists(dir / "device.lock"));
}

TEST(DeviceLock, StaleFileIsTakenOverAtOnce) {
  const fs::path dir = fresh_dir("lock-stale");
  std::ofstream(dir / "device.lock") << "1\n";
  age_file(dir / "device.lock", 25);
  const auto start = Clock::now();
  auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(3));
  ASSERT_TRUE(lock.has_value());
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_TRUE(lock->owned());
}

// A dead holder's file dated ahead (the clock was stepped back since) would
// keep everyone out until that time; a live holder's is never more than a
// few seconds off, so only a file far ahead is taken over.
TEST(DeviceLock, FileDatedFarAheadIsStaleToo) {
  const fs::path dir = fresh_dir("lock-ahead");
  const std::pair<int, bool> cases[] = {{3600, true}, {25, true}, {10, false}};
  for (const auto& [ahead, taken] : cases) {
    std::ofstream(dir / "device.lock") << "1\n";
    age_file(dir / "device.lock", -ahead);
    auto lock = signin::acquire_device_lock(dir, std::chrono::milliseconds(300));
    EXPECT_EQ(lock.has_value(), taken) << ahead << " s ahead";
    if (!taken) {
      EXPECT_TRUE(fs::exists(dir / "device.lock")) << ahead << " s ahead";
      fs::remove(dir / "device.lock");
    }
  }
}

// Peers judge a lock by its file's age alone, so a holder that works for
// longer than the stale age keeps its file young. Dating the file back
// stands for the time that a slow platform keeps a holder at work.
TEST(DeviceLock, AHolderKeepsItsFileFreshWhileItHoldsIt) {
  const fs::path dir = fresh_dir("lock-heartbeat");
  auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(3));
  ASSERT_TRUE(lock.has_value());
  const fs::path file = dir / "device.lock";
  age_file(file, 25);
  const auto age = [&] {
    return std::chrono::duration<double>(fs::file_time_type::clock::now() - fs::last_write_time(file)).count();
  };
  const auto start = Clock::now();
  while (age() > 20 && seconds_since(start) < 8) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LT(age(), 2.0);

  auto other = signin::acquire_device_lock(dir, std::chrono::milliseconds(200));
  ASSERT_FALSE(other.has_value()) << "a live holder's lock was taken over";
  EXPECT_EQ(other.error().kind, signin::LockError::Kind::Busy);
}

// After a takeover (this holder frozen for longer than the stale age), the
// file at the path is the new holder's: the holder no longer counts it as
// its own, and releasing must leave it.
TEST(DeviceLock, ALockTakenOverIsNoLongerHeldAndReleaseLeavesIt) {
  const fs::path dir = fresh_dir("lock-not-own");
  auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(3));
  ASSERT_TRUE(lock.has_value());
  EXPECT_TRUE(lock->still_held());
  fs::remove(dir / "device.lock");
  EXPECT_FALSE(lock->still_held()) << "removed";
  std::ofstream(dir / "device.lock") << "2\n";
  EXPECT_FALSE(lock->still_held()) << "another holder's file";
  signin::release_device_lock(*lock);
  EXPECT_FALSE(lock->owned());
  EXPECT_FALSE(lock->still_held());
  EXPECT_TRUE(fs::exists(dir / "device.lock"));
}

TEST(DeviceLock, FileSystemFailureIsIo) {
  const fs::path dir = fresh_dir("lock-io");
  std::ofstream(dir / "plain-file") << "x";
  const auto start = Clock::now();
  auto lock = signin::acquire_device_lock(dir / "plain-file", std::chrono::seconds(3));
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind, signin::LockError::Kind::Io);
  EXPECT_FALSE(lock.error().text.empty());
  EXPECT_LT(seconds_since(start), 1.0);
}

TEST(DeviceLock, ProcessesNeverHoldItAtOnce) {
  const fs::path dir = fresh_dir("lock-contend");
  const fs::path marks = dir.parent_path() / "lock-contend-marks";
  fs::remove(marks);
  constexpr int kProcesses = 6;
  constexpr int kRounds = 8;

  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(spawn_contender({dir.string(), marks.string(), std::to_string(kRounds)}));
    ASSERT_GT(children.back(), 0);
  }
  for (pid_t pid : children) EXPECT_EQ(exit_status(pid), 0);

  std::ifstream file(marks);
  std::string verb, pid, leave_verb, leave_pid;
  int entries = 0;
  while (file >> verb >> pid) {
    ASSERT_EQ(verb, "enter");
    ASSERT_TRUE(file >> leave_verb >> leave_pid);
    ASSERT_EQ(leave_verb, "leave");
    ASSERT_EQ(leave_pid, pid) << "two holders at once";
    ++entries;
  }
  EXPECT_EQ(entries, kProcesses * kRounds);
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

// Each contender takes the lock once and leaves it behind stale, so every
// hand-over is a takeover that all the waiting contenders race for, each
// pausing between its look at the stale file and its removal. A takeover
// that removed a lock created meanwhile would let two contenders hold it at
// once, which they see in the shared counter.
TEST(DeviceLock, StaleLockIsTakenOverByOneProcessAtATime) {
  const fs::path dir = fresh_dir("lock-takeover");
  std::ofstream(dir / "device.lock") << "1\n";
  age_file(dir / "device.lock", 25);
  const fs::path counter = dir.parent_path() / "lock-takeover-holders";
  std::ofstream(counter, std::ios::binary | std::ios::trunc) << std::string(sizeof(int), '\0');

  constexpr int kProcesses = 32;
  int start[2];
  ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(spawn_contender({"--abandon", dir.string(), counter.string()}, start[0]));
    ASSERT_GT(children.back(), 0);
  }
  ::close(start[0]);
  ::close(start[1]);  // all of them start at once

  int alone = 0;
  for (pid_t pid : children) {
    const int status = exit_status(pid);
    EXPECT_NE(status, 5) << "two holders at once";
    alone += status == 0 ? 1 : 0;
  }
  EXPECT_EQ(alone, kProcesses);
}

}  // namespace

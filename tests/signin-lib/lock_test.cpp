#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signin/lock.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

fs::path fresh_dir(const char* name) {
  const fs::path dir = fs::path(std::getenv("TMPDIR")) / name;
  fs::remove_all(dir);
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
  fs::create_directories(dir);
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
  fs::create_directories(dir);
  std::ofstream(dir / "device.lock") << "1\n";
  age_file(dir / "device.lock", 25);
  const auto start = Clock::now();
  auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(3));
  ASSERT_TRUE(lock.has_value());
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_TRUE(lock->owned());
}

TEST(DeviceLock, FileSystemFailureIsIo) {
  const fs::path dir = fresh_dir("lock-io");
  fs::create_directories(dir);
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
  fs::create_directories(dir);
  const fs::path marks = dir.parent_path() / "lock-contend-marks";
  fs::remove(marks);
  constexpr int kProcesses = 6;
  constexpr int kRounds = 8;

  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    std::vector<std::string> argv = {LOCK_CONTENDER, dir.string(), marks.string(), std::to_string(kRounds)};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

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

}  // namespace

// The sign-in folder as another local user could have prepared it: the
// shared sign-in uses only a real folder of its own that nobody else may
// write to, and reaches nothing outside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "signin/dir.hpp"
#include "signin/folder.hpp"
#include "signin/lock.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
using support::read_file;
using support::write_file;

constexpr uid_t kNobody = 65534;

fs::perms mode_of(const fs::path& path) { return fs::symlink_status(path).permissions(); }

// What a hostile neighbour leaves in its folder: a lock dated far in the
// future and a marker that points at one of the victim's files.
void plant_traps(const fs::path& folder, const fs::path& victim) {
  fs::create_directories(folder);
  write_file(folder / "device.lock", "1\n");
  struct timeval future[2] {};
  ::gettimeofday(&future[0], nullptr);
  future[0].tv_sec += 365 * 24 * 3600;
  future[1] = future[0];
  ASSERT_EQ(::utimes((folder / "device.lock").c_str(), future), 0);
  fs::create_symlink(victim, folder / "signed-out-at");
}

TEST(SigninFolder, AFolderOthersControlIsRefusedAndNothingInItIsUsed) {
  struct Case {
    const char* why;
    std::function<void(const fs::path& folder, const fs::path& victim)> plant;
  };
  const bool root = ::geteuid() == 0;
  const Case cases[] = {
      {"owned by another user",
       [](const fs::path& folder, const fs::path& victim) {
         plant_traps(folder, victim);
         ASSERT_EQ(::lchown((folder / "signed-out-at").c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(::chown((folder / "device.lock").c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
         fs::permissions(folder, fs::perms::all);
       }},
      {"owned by another user",
       [](const fs::path& folder, const fs::path& victim) {
         plant_traps(folder, victim);
         ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
         fs::permissions(folder, fs::perms::owner_all);
       }},
      {"writable by group or others",
       [](const fs::path& folder, const fs::path& victim) {
         plant_traps(folder, victim);
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
       }},
      {"writable by group or others",
       [](const fs::path& folder, const fs::path& victim) {
         plant_traps(folder, victim);
         fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
       }},
      {"a symbolic link",
       [](const fs::path& folder, const fs::path& victim) {
         // Pointing at a folder of the victim's own, traps and all.
         const fs::path real = folder.parent_path() / "victims-own-folder";
         plant_traps(real, victim);
         fs::permissions(real, fs::perms::owner_all);
         fs::create_directory_symlink(real, folder);
       }},
      {"not a folder",
       [](const fs::path& folder, const fs::path&) { write_file(folder, "planted\n"); }},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.why) == "owned by another user" && !root) continue;
    const support::TempDir shared;  // stands in for /tmp
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
    const fs::path folder = shared.path() / "selvo-signin-7b2b27c1";
    const fs::path victim = shared.path() / "victim-profile";
    write_file(victim, "123\n");
    c.plant(folder, victim);
    const fs::perms planted_mode = mode_of(folder);
    const std::string expected = "sign-in folder is not private: " + folder.string() + " (" + c.why + ")";

    EXPECT_EQ(signin::signin_folder_problem(folder), expected);
    const auto started = std::chrono::steady_clock::now();
    auto lock = signin::acquire_device_lock(folder, std::chrono::seconds(3));
    ASSERT_FALSE(lock) << c.why;
    EXPECT_EQ(lock.error().kind, signin::LockError::Kind::Io);
    EXPECT_EQ(lock.error().text, expected);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "refused at once, not waited on";
    EXPECT_EQ(signin::read_signed_out_at(folder), 0) << "the marker is not read through another's folder";

    EXPECT_EQ(read_file(victim), "123\n");
    EXPECT_EQ(mode_of(folder), planted_mode) << "nor is the folder's mode changed";
    if (fs::is_directory(folder)) {
      EXPECT_TRUE(fs::exists(folder / "device.lock")) << "nobody's lock is removed";
    }
  }
  if (!root) GTEST_SKIP() << "the folders of another user need root";
}

TEST(SigninFolder, OurOwnFolderIsMadePrivateAndUsed) {
  const support::TempDir shared;
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);

  // Created private even when the umask would let others in.
  const fs::path made = shared.path() / "parent" / "selvo-signin-84222325";
  const mode_t old_umask = ::umask(0);
  EXPECT_FALSE(signin::signin_folder_problem(made)) << "a missing folder is no problem";
  {
    auto lock = signin::acquire_device_lock(made, std::chrono::seconds(3));
    ASSERT_TRUE(lock) << lock.error().text;
    EXPECT_EQ(mode_of(made), fs::perms::owner_all);
  }
  ::umask(old_umask);

  // An existing folder of ours that only we may write to is taken and tightened.
  const fs::path existing = shared.path() / "existing";
  fs::create_directory(existing);
  fs::permissions(existing, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  write_file(existing / "signed-out-at", "42\n");
  EXPECT_EQ(signin::read_signed_out_at(existing), 42);
  EXPECT_TRUE(signin::acquire_device_lock(existing, std::chrono::seconds(3)));
  EXPECT_EQ(mode_of(existing), fs::perms::owner_all);
}

TEST(SigninFolder, FilesInItAreNeverReachedThroughALink) {
  const support::TempDir shared;
  const fs::path folder = shared.path() / "selvo-signin-7b2b27c1";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const fs::path victim = shared.path() / "victim-profile";
  write_file(victim, "123\n");
  fs::create_symlink(victim, folder / "signed-out-at");
  EXPECT_EQ(signin::read_signed_out_at(folder), 0);

  // A link where the lock file goes is judged by its own age, and a stale
  // one is removed without its target.
  fs::create_symlink(victim, folder / "device.lock");
  struct timeval old[2] {};
  ::gettimeofday(&old[0], nullptr);
  old[0].tv_sec -= 25;
  old[1] = old[0];
  ASSERT_EQ(::lutimes((folder / "device.lock").c_str(), old), 0);
  auto lock = signin::acquire_device_lock(folder, std::chrono::seconds(3));
  ASSERT_TRUE(lock);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "device.lock")));
  EXPECT_EQ(read_file(victim), "123\n");
}

}  // namespace

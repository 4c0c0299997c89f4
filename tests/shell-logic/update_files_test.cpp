#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "selvo/update_files.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

using support::read_file;
using support::TempDir;
using support::write_file;

mode_t mode_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(UpdateFolder, LivesUnderTheTemporaryDirectory) {
  EXPECT_EQ(selvo::update_folder_path(std::nullopt), "/tmp/selvo-update");
  EXPECT_EQ(selvo::update_folder_path(""), "/tmp/selvo-update");
  EXPECT_EQ(selvo::update_folder_path("/run/t"), "/run/t/selvo-update");
  EXPECT_EQ(selvo::update_folder_path("/run/t/"), "/run/t/selvo-update");
}

TEST(PrepareDownloadFile, CreatesAPrivateFolderAndAnEmptyFile) {
  TempDir tmp;
  const std::string folder = tmp / "missing/selvo-update";
  const mode_t old_umask = ::umask(0);
  auto path = selvo::prepare_download_file(folder, "Setup2.EXE");
  ::umask(old_umask);
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, folder + "/Setup2.EXE");
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(fs::file_size(*path), 0u);

  // A second begin under the same name starts the file afresh.
  write_file(*path, "old bytes");
  auto again = selvo::prepare_download_file(folder, "Setup2.EXE");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(fs::file_size(*again), 0u);
}

TEST(PrepareDownloadFile, UsesAnExistingFolderOnlyWhenItIsPrivate) {
  TempDir tmp;
  const std::string own = tmp / "own";
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);

  struct Case {
    const char* what;
    std::string folder;
    bool accepted;
  };
  std::vector<Case> cases;
  auto with_mode = [&](const char* name, mode_t mode) {
    const std::string folder = tmp / name;
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
  };
  cases.push_back({"0755 of this user", with_mode("plain", 0755), true});
  cases.push_back({"group-writable", with_mode("group", 0770), false});
  cases.push_back({"world-writable", with_mode("world", 0777), false});
  cases.push_back({"sticky world-writable", with_mode("sticky", 01777), false});
  const std::string foreign = with_mode("foreign", 0700);
  ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
  cases.push_back({"owned by nobody", foreign, false});
  const std::string link = tmp / "link";
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
  cases.push_back({"symbolic link to a private folder", link, false});
  const std::string file = tmp / "file";
  write_file(file, "");
  cases.push_back({"a regular file", file, false});

  for (const auto& c : cases) {
    auto path = selvo::prepare_download_file(c.folder, "a.deb");
    if (c.accepted) {
      EXPECT_TRUE(path.has_value()) << c.what << ": " << path.error();
    } else {
      ASSERT_FALSE(path.has_value()) << c.what;
      EXPECT_EQ(path.error(), "update folder is not private: " + c.folder) << c.what;
    }
  }
  EXPECT_FALSE(fs::exists(own + "/a.deb"));  // nothing was written through the link
}

TEST(PrepareDownloadFile, RefusesALinkPlantedAtTheFileName) {
  TempDir tmp;
  const std::string folder = tmp / "selvo-update";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string victim = tmp / "victim";
  write_file(victim, "keep me");
  ASSERT_EQ(::symlink(victim.c_str(), (folder + "/a.AppImage").c_str()), 0);

  auto path = selvo::prepare_download_file(folder, "a.AppImage");
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error(), std::strerror(ELOOP));
  EXPECT_EQ(read_file(victim), "keep me");
}

TEST(AppendChunk, AppendsToTheExistingFileOnly) {
  TempDir tmp;
  const std::string file = tmp / "a.deb";
  write_file(file, "");
  ASSERT_TRUE(selvo::append_chunk(file, "AB").has_value());
  ASSERT_TRUE(selvo::append_chunk(file, std::string("\0C", 2)).has_value());
  EXPECT_EQ(read_file(file), std::string("AB\0C", 4));

  const std::string missing = tmp / "gone.deb";
  auto result = selvo::append_chunk(missing, "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::strerror(ENOENT));
  EXPECT_FALSE(fs::exists(missing));

  const std::string victim = tmp / "victim";
  write_file(victim, "keep");
  const std::string link = tmp / "link.deb";
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  result = selvo::append_chunk(link, "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::strerror(ELOOP));
  EXPECT_EQ(read_file(victim), "keep");
}

TEST(CheckInstallerFile, SizeThenAnnouncedTotalThenKindOfFile) {
  TempDir tmp;
  const std::string three = tmp / "three.exe";
  write_file(three, "abc");
  const std::string empty = tmp / "empty.exe";
  write_file(empty, "");
  const std::string link = tmp / "link.exe";
  ASSERT_EQ(::symlink(three.c_str(), link.c_str()), 0);
  const std::string foreign = tmp / "foreign.exe";
  write_file(foreign, "abc");
  ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
  const std::string folder = tmp / "dir.exe";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  struct Case {
    std::string path;
    std::uint64_t received, total;
    const char* error;  // nullptr: ready
  };
  const Case cases[] = {
      {three, 3, 0, nullptr},
      {three, 3, 3, nullptr},
      {three, 3, 5, "size mismatch"},
      {three, 2, 5, "incomplete download"},  // the size test comes first
      {three, 4, 4, "incomplete download"},
      {empty, 0, 0, "incomplete download"},
      {tmp / "missing.exe", 3, 3, "incomplete download"},
      {link, 3, 3, "incomplete download"},
      {foreign, 3, 3, "incomplete download"},
      {folder, 3, 0, "incomplete download"},
  };
  for (const auto& c : cases) {
    auto result = selvo::check_installer_file(c.path, c.received, c.total);
    if (c.error == nullptr) {
      EXPECT_TRUE(result.has_value()) << c.path << ": " << result.error();
    } else {
      ASSERT_FALSE(result.has_value()) << c.path;
      EXPECT_EQ(result.error(), c.error) << c.path << " " << c.received << "/" << c.total;
    }
  }
}

TEST(MakeInstallerExecutable, SetsMode0755) {
  TempDir tmp;
  const std::string file = tmp / "a.AppImage";
  write_file(file, "x");
  selvo::make_installer_executable(file);
  EXPECT_EQ(mode_of(file), 0755u);
  selvo::make_installer_executable(tmp / "missing");  // ignored
}

}  // namespace

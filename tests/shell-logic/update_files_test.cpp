#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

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

struct FileFacts {
  mode_t type = 0, mode = 0;
  uid_t owner = 0;
  nlink_t links = 0;
  off_t size = -1;
};

FileFacts facts_of(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_mode & S_IFMT, st.st_mode & 07777, st.st_uid, st.st_nlink, st.st_size};
}

// A fresh empty file of ours that only we can read, under no other name.
void expect_fresh_private_file(const std::string& path) {
  const FileFacts file = facts_of(path);
  EXPECT_EQ(file.type, S_IFREG) << path;
  EXPECT_EQ(file.mode, 0600u) << path;
  EXPECT_EQ(file.owner, ::geteuid()) << path;
  EXPECT_EQ(file.links, 1u) << path;
  EXPECT_EQ(file.size, 0) << path;
}

TEST(PrepareDownloadFile, CreatesAPrivateFolderAndAPrivateFileWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    TempDir tmp;
    const std::string folder = tmp / "missing/selvo-update";
    const mode_t old_umask = ::umask(mask);
    auto path = selvo::prepare_download_file(folder, "Setup2.EXE");
    ::umask(old_umask);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, folder + "/Setup2.EXE");
    EXPECT_EQ(mode_of(folder), 0700u);
    expect_fresh_private_file(*path);
  }
}

// Whatever has the installer's name is replaced by a new file; nothing it
// points to or shares a name with is touched, and a FIFO does not block.
TEST(PrepareDownloadFile, StartsAFreshFileInPlaceOfWhatIsPlantedAtTheName) {
  TempDir tmp;
  const std::string folder = tmp / "selvo-update";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string victim = tmp / "victim";
  const std::string file = folder + "/a.AppImage";
  const struct {
    const char* what;
    std::function<void()> plant;
  } planted[] = {
      {"an earlier download", [&] { write_file(file, "old bytes"); }},
      {"a hard link", [&] { ASSERT_EQ(::link(victim.c_str(), file.c_str()), 0); }},
      {"a symbolic link", [&] { ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0); }},
      {"a dangling symbolic link", [&] { ASSERT_EQ(::symlink((tmp / "nowhere").c_str(), file.c_str()), 0); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
  };
  for (const auto& c : planted) {
    SCOPED_TRACE(c.what);
    write_file(victim, "keep me");
    std::filesystem::remove(file);
    c.plant();
    auto path = selvo::prepare_download_file(folder, "a.AppImage");
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, file);
    expect_fresh_private_file(file);
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_EQ(facts_of(victim).links, 1u);
    EXPECT_FALSE(fs::exists(tmp / "nowhere"));
  }

  std::filesystem::remove(file);
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
  auto path = selvo::prepare_download_file(folder, "a.AppImage");
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error(), std::strerror(EISDIR));
}

TEST(PrepareDownloadFile, TightensAFolderOfOursAndRefusesOurLinksAndFiles) {
  TempDir tmp;
  const std::string own = tmp / "own";
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  for (const mode_t mode : {mode_t{0755}, mode_t{0770}, mode_t{0777}, mode_t{01777}}) {
    SCOPED_TRACE(mode);
    const std::string folder = tmp / ("mode-" + std::to_string(mode));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    auto path = selvo::prepare_download_file(folder, "a.deb");
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, folder + "/a.deb");
    EXPECT_EQ(mode_of(folder), 0700u);
    expect_fresh_private_file(*path);
  }

  const std::string link = tmp / "link";
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
  const std::string file = tmp / "file";
  write_file(file, "");
  for (const std::string& folder : {link, file}) {
    auto path = selvo::prepare_download_file(folder, "a.deb");
    ASSERT_FALSE(path.has_value()) << folder;
    EXPECT_EQ(path.error(), "update folder is not private: " + folder);
  }
  EXPECT_FALSE(fs::exists(own + "/a.deb"));  // nothing was written through the link
}

// The first user to update owns the shared folder; every other user gets a
// fresh private folder of its own beside it, and keeps it.
TEST(PrepareDownloadFile, UsesAFreshFolderOfItsOwnBesideAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  TempDir tmp;
  const std::string own = tmp / "own";
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } foreign[] = {
      {"a private folder", [](const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); }},
      {"a folder anyone may write to", [](const std::string& at) {
         ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(at.c_str(), 0777), 0);
       }},
      {"a link to a folder of ours", [&](const std::string& at) { ASSERT_EQ(::symlink(own.c_str(), at.c_str()), 0); }},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
  };
  int n = 0;
  for (const auto& c : foreign) {
    SCOPED_TRACE(c.what);
    const std::string shared = tmp / ("shared-" + std::to_string(++n));
    c.make(shared);
    ASSERT_EQ(::lchown(shared.c_str(), kNobody, kNobody), 0);

    auto path = selvo::prepare_download_file(shared, "Setup.deb");
    ASSERT_TRUE(path.has_value()) << path.error();
    const std::string mine = fs::path(*path).parent_path();
    EXPECT_TRUE(mine.starts_with(shared + "-")) << mine;
    EXPECT_EQ(mine.size(), shared.size() + 7) << mine;
    EXPECT_EQ(facts_of(mine).type, S_IFDIR);
    EXPECT_EQ(facts_of(mine).owner, ::geteuid());
    EXPECT_EQ(mode_of(mine), 0700u);
    expect_fresh_private_file(*path);
    EXPECT_FALSE(fs::exists(own + "/Setup.deb"));
    EXPECT_EQ(facts_of(shared).owner, kNobody) << "another user's folder is left as it is";

    // Later downloads go to the same folder while it stays ours.
    auto again = selvo::prepare_download_file(shared, "Other.deb");
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, mine + "/Other.deb");
    fs::remove_all(mine);
    auto renewed = selvo::prepare_download_file(shared, "Setup.deb");
    ASSERT_TRUE(renewed.has_value()) << renewed.error();
    EXPECT_NE(fs::path(*renewed).parent_path(), mine);
    expect_fresh_private_file(*renewed);
  }
}

TEST(AppendChunk, AppendsOnlyToTheRegularFileOfOursThatBeginMade) {
  TempDir tmp;
  const std::string file = tmp / "a.deb";
  write_file(file, "");
  ASSERT_TRUE(selvo::append_chunk(file, "AB").has_value());
  ASSERT_TRUE(selvo::append_chunk(file, std::string("\0C", 2)).has_value());
  EXPECT_EQ(read_file(file), std::string("AB\0C", 4));

  const std::string victim = tmp / "victim";
  const std::string hard_link = tmp / "hard.deb", symlink = tmp / "link.deb", fifo = tmp / "fifo.deb",
                    folder = tmp / "dir.deb", foreign = tmp / "foreign.deb", missing = tmp / "gone.deb";
  write_file(victim, "keep");
  ASSERT_EQ(::link(victim.c_str(), hard_link.c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), symlink.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  write_file(foreign, "");
  ASSERT_EQ(::chmod(foreign.c_str(), 0666), 0);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);

  const std::pair<std::string, std::string> refused[] = {
      {missing, std::strerror(ENOENT)},
      {symlink, std::strerror(ELOOP)},
      {fifo, std::strerror(ENXIO)},  // no reader: refused at once instead of waiting for one
      {folder, std::strerror(EISDIR)},
      {hard_link, "update file is not private: " + hard_link},
      {foreign, "update file is not private: " + foreign},
  };
  for (const auto& [path, error] : refused) {
    auto result = selvo::append_chunk(path, "x");
    ASSERT_FALSE(result.has_value()) << path;
    EXPECT_EQ(result.error(), error) << path;
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(read_file(foreign), "");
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
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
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

TEST(MakeInstallerExecutable, LetsOnlyTheOwnerRunIt) {
  TempDir tmp;
  const std::string file = tmp / "a.AppImage";
  write_file(file, "x");
  selvo::make_installer_executable(file);
  EXPECT_EQ(mode_of(file), 0700u);
  selvo::make_installer_executable(tmp / "missing");  // ignored
}

}  // namespace

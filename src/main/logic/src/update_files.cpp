#include "selvo/update_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "common/unique_fd.hpp"

namespace selvo {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

using common::UniqueFd;

// mkdir -p with the given mode for every folder it creates.
int make_folders(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (::mkdir(path.substr(0, slash).c_str(), mode) != 0 && errno != EEXIST) return errno;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return 0;
}

enum class FolderTrouble { OtherUsers, NotPrivate, System };
struct FolderError {
  FolderTrouble trouble;
  int error = 0;  // System
};

// Opens `folder` as a directory of this user, without following a link or
// blocking, and leaves it with mode 0700 (a looser folder of ours is
// tightened). Whatever another user owns there is theirs, not ours to fix.
std::expected<UniqueFd, FolderError> open_own_folder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (fd.get() < 0) {
    const int error = errno;
    if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(FolderError{FolderTrouble::System, error});
    if (st.st_uid != ::geteuid()) return std::unexpected(FolderError{FolderTrouble::OtherUsers});
    return std::unexpected(FolderError{FolderTrouble::NotPrivate});
  }
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(FolderError{FolderTrouble::System, errno});
  if (st.st_uid != ::geteuid()) return std::unexpected(FolderError{FolderTrouble::OtherUsers});
  if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
    return std::unexpected(FolderError{FolderTrouble::System, errno});
  return fd;
}

// The private folder this process uses in place of a shared folder that
// another user owns, by shared folder. A fresh folder with a random name is
// made beside it, so nobody else can have made it first; the process keeps
// using it while it stays ours.
struct OwnFolders {
  std::mutex mutex;
  std::map<std::string, std::string> by_shared_folder;  // guarded by mutex
};

OwnFolders& own_folders() {
  static OwnFolders folders;
  return folders;
}

std::string folder_error_text(const FolderError& error, const std::string& folder) {
  if (error.trouble == FolderTrouble::System) return system_error_text(error.error);
  return "update folder is not private: " + folder;
}

struct DownloadFolder {
  std::string path;
  UniqueFd fd;
};

std::expected<DownloadFolder, std::string> own_folder_beside(const std::string& shared) {
  OwnFolders& folders = own_folders();
  std::lock_guard lock(folders.mutex);
  if (auto known = folders.by_shared_folder.find(shared); known != folders.by_shared_folder.end()) {
    if (auto fd = open_own_folder(known->second)) return DownloadFolder{known->second, std::move(*fd)};
  }
  std::string pattern = shared + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(system_error_text(errno));
  auto fd = open_own_folder(pattern);
  if (!fd) return std::unexpected(folder_error_text(fd.error(), pattern));
  folders.by_shared_folder[shared] = pattern;
  return DownloadFolder{pattern, std::move(*fd)};
}

std::expected<DownloadFolder, std::string> ready_download_folder(const std::string& folder) {
  if (int error = make_folders(folder, 0700); error != 0) return std::unexpected(system_error_text(error));
  auto fd = open_own_folder(folder);
  if (fd) return DownloadFolder{folder, std::move(*fd)};
  if (fd.error().trouble == FolderTrouble::OtherUsers) return own_folder_beside(folder);
  return std::unexpected(folder_error_text(fd.error(), folder));
}

}  // namespace

std::string update_folder_path(std::optional<std::string_view> tmpdir) {
  std::string base = tmpdir && !tmpdir->empty() ? std::string(*tmpdir) : std::string("/tmp");
  if (!base.ends_with('/')) base += '/';
  return base + "selvo-update";
}

std::expected<std::string, std::string> prepare_download_file(std::string_view folder, std::string_view name) {
  std::string folder_text(folder);
  while (folder_text.size() > 1 && folder_text.ends_with('/')) folder_text.pop_back();
  auto ready = ready_download_folder(folder_text);
  if (!ready) return std::unexpected(ready.error());

  // A fresh file of our own: whatever has the name now (an earlier download,
  // a link to another file, a FIFO) goes, and the new one is made exclusively.
  const std::string file_name(name);
  if (::unlinkat(ready->fd.get(), file_name.c_str(), 0) != 0 && errno != ENOENT)
    return std::unexpected(system_error_text(errno));
  UniqueFd file(::openat(ready->fd.get(), file_name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::unexpected(system_error_text(errno));
  if (::fchmod(file.get(), 0600) != 0) return std::unexpected(system_error_text(errno));
  return ready->path + "/" + file_name;
}

std::expected<void, std::string> append_chunk(const std::string& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_error_text(errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_error_text(errno));
  // Only the file that begin made: regular, ours, and under no other name.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
    return std::unexpected("update file is not private: " + path);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The bytes are written; a late close error would only make `received` lie.
  return {};
}

std::expected<void, std::string> check_installer_file(const std::string& path, std::uint64_t received,
                                                      std::uint64_t total) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size == 0 ||
      static_cast<std::uint64_t>(st.st_size) != received) {
    return std::unexpected("incomplete download");
  }
  if (total != 0 && total != received) return std::unexpected("size mismatch");
  return {};
}

void make_installer_executable(const std::string& path) { (void)::chmod(path.c_str(), 0700); }

}  // namespace selvo

/*
 * Opens the sign-in folder and the files in it, judging each by its open descriptor and not by its
 * path, so what was checked is what gets used. The folder handle then anchors every file open
 * through openat. Only when opening the folder fails is its path looked at again, to explain why.
 */
#include "signin/folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace signin {

namespace {

FolderError not_private(const std::filesystem::path& dir, const char* why) {
  return {FolderError::Kind::NotPrivate, "sign-in folder is not private: " + dir.string() + " (" + why + ")"};
}

FolderError system_error(const std::filesystem::path& dir, int error) {
  return {FolderError::Kind::System,
          "sign-in folder cannot be used: " + dir.string() + " (" + std::strerror(error) + ")"};
}

// What stands at `dir`, told from its own entry (a link is not followed).
FolderError diagnose(const std::filesystem::path& dir, int open_error) {
  if (open_error == ENOENT) return {FolderError::Kind::Missing, "sign-in folder does not exist: " + dir.string()};
  struct stat entry {};
  // If the second look fails too, the error of the original open is the one reported.
  if (::lstat(dir.c_str(), &entry) != 0) return system_error(dir, open_error);
  if (S_ISLNK(entry.st_mode)) return not_private(dir, "a symbolic link");
  if (!S_ISDIR(entry.st_mode)) return not_private(dir, "not a folder");
  if (entry.st_uid != ::geteuid()) return not_private(dir, "owned by another user");
  return system_error(dir, open_error);
}

int open_folder(const std::filesystem::path& dir) {
  return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::expected<SigninFolder, FolderError> open_signin_folder(const std::filesystem::path& dir, bool create) {
  // "a/b/" names the folder b, as "a/b" does.
  const std::filesystem::path folder = dir.has_filename() ? dir : dir.parent_path();
  // A trailing slash would make the system follow a link at the last name despite O_NOFOLLOW,
  // hence the trimmed path.
  int fd = open_folder(folder);
  if (fd < 0 && errno == ENOENT && create) {
    if (folder.has_parent_path()) {
      std::error_code error;
      std::filesystem::create_directories(folder.parent_path(), error);
      if (error) return std::unexpected(system_error(folder, error.value()));
    }
    // Private from its first moment: another user must never get a window
    // in which to plant something.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error(folder, errno));
    fd = open_folder(folder);
  }
  if (fd < 0) return std::unexpected(diagnose(folder, errno));
  common::UniqueFd owned(fd);

  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(system_error(folder, errno));
  if (info.st_uid != ::geteuid()) return std::unexpected(not_private(folder, "owned by another user"));
  // Only write bits count: 0755 passes, 0775 is refused.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(not_private(folder, "writable by group or others"));
  }
  // Comes after the checks, so a refused folder keeps its mode.
  if (create) (void)::fchmod(fd, 0700);
  return SigninFolder(std::move(owned));
}

std::optional<std::string> signin_folder_problem(const std::filesystem::path& dir) {
  auto folder = open_signin_folder(dir, false);
  // A missing folder or a system error also gives none here.
  if (folder || folder.error().kind != FolderError::Kind::NotPrivate) return std::nullopt;
  return folder.error().text;
}

bool is_own_single_file(const struct stat& info) {
  // A link count above 1 means the same data has another name, which a write in place would change
  // too.
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

common::UniqueFd open_in_folder(const SigninFolder& folder, const char* name, int flags, int mode,
                                struct stat* info) {
  // O_NONBLOCK lets the open of a FIFO return at once, so the type check below can reject it.
  common::UniqueFd fd(::openat(folder.fd(), name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd) return fd;
  struct stat own {};
  struct stat& status = info != nullptr ? *info : own;
  if (::fstat(fd.get(), &status) != 0) return common::UniqueFd();
  if (!S_ISREG(status.st_mode)) {
    // fstat succeeded and set no error, so the caller's errno is supplied here.
    errno = EINVAL;
    return common::UniqueFd();
  }
  return fd;
}

}  // namespace signin

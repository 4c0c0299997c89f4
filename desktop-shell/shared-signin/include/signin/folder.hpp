#pragma once

// The sign-in directory as a folder of our own. It may sit in a folder that
// every local user can write to (/tmp without XDG_RUNTIME_DIR), so it is used
// only when it is a real folder owned by this user that neither group nor
// others may write to, and every file in it is reached through the one open
// handle that passed that check.

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/unique_fd.hpp"

namespace signin {

struct FolderError {
  enum class Kind {
    Missing,     // nothing there yet (only when not asked to create it)
    NotPrivate,  // a symbolic link, not a folder, another user's, or writable by group or others
    System,      // the file system refused (the system's text)
  };
  Kind kind;
  std::string text;  // names the folder and what is wrong with it
};

// The open folder; files in it are reached relative to it.
class SigninFolder {
 public:
  int fd() const { return fd_.get(); }

  friend std::expected<SigninFolder, FolderError> open_signin_folder(const std::filesystem::path& dir, bool create);

 private:
  explicit SigninFolder(common::UniqueFd fd) : fd_(std::move(fd)) {}
  common::UniqueFd fd_;
};

// Opens `dir` when it passes the check. With `create`, a missing folder is
// made (mode 0700, missing parents as the umask gives them) and an accepted
// one is set to mode 0700.
std::expected<SigninFolder, FolderError> open_signin_folder(const std::filesystem::path& dir, bool create);

// Why the folder at `dir` must not be used, for the user to read; none when
// it is fine or does not exist yet.
std::optional<std::string> signin_folder_problem(const std::filesystem::path& dir);

// A regular file of this user with no other name: the only kind of file the
// shared sign-in reads or writes in place.
bool is_own_single_file(const struct stat& info);

// Opens `name` in the folder without following a symbolic link or waiting on
// a special file; only a regular file is handed out. `flags` gives the access
// mode and creation flags; an empty handle with errno set on failure. `info`,
// when given, receives the file's status.
common::UniqueFd open_in_folder(const SigninFolder& folder, const char* name, int flags, int mode = 0,
                                struct stat* info = nullptr);

}  // namespace signin

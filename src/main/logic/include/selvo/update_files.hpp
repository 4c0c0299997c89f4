#pragma once
// File-system steps of self-update. Installers are downloaded into a folder
// private to the user (mode 0700) as files only the user can read (0600);
// no step follows a symbolic link, blocks on a special file or writes
// through a name that another file shares, so no other local user can read,
// plant or swap the file that is later run.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace selvo {

// "<temporary directory>/selvo-update"; the temporary directory is `tmpdir`
// when set and not empty, else "/tmp".
std::string update_folder_path(std::optional<std::string_view> tmpdir);

// Makes `folder` ready and starts a fresh, empty file `name` in it; answers
// the file's path, or the system's error text.
// - `folder` is created (mode 0700, missing parents too) or, when it exists,
//   used as a directory of this user, tightened to 0700 when it is looser.
// - When another user owns what is at `folder`, a fresh private folder
//   beside it, "<folder>-XXXXXX" with a random suffix, is used instead; the
//   process keeps using that one while it stays ours.
// - Anything else of this user's there (a link, a file): "update folder is
//   not private: <folder>".
// Whatever has the name in the folder is removed and the file is created
// exclusively, mode 0600, so nothing it pointed to or shared is written.
std::expected<std::string, std::string> prepare_download_file(std::string_view folder, std::string_view name);

// Appends `bytes` to the existing file at `path`, never creating it, never
// through a link and never blocking. Only a regular file of this user with
// no second name is written ("update file is not private: <path>").
// Answers nothing or the error text.
std::expected<void, std::string> append_chunk(const std::string& path, std::string_view bytes);

// Whether the file at `path` is ready to run: a regular file of this user
// (not a link) whose size is `received`, not 0 ("incomplete download"), and
// `received` is the announced `total` when one was announced ("size mismatch").
std::expected<void, std::string> check_installer_file(const std::string& path, std::uint64_t received,
                                                      std::uint64_t total);

// chmod 0700 (the owner may run it, nobody else may read it); a failure is ignored.
void make_installer_executable(const std::string& path);

}  // namespace selvo

#pragma once
// File-system steps of self-update. The folder that holds downloaded
// installers is private to the user, and no step follows a symbolic link at
// the installer's name, so no other local user can plant or swap the file
// that is later run.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace selvo {

// "<temporary directory>/selvo-update"; the temporary directory is `tmpdir`
// when set and not empty, else "/tmp".
std::string update_folder_path(std::optional<std::string_view> tmpdir);

// Creates `folder` (mode 0700, missing parents too) or accepts an existing
// one only when it is a real directory owned by this user that group and
// others cannot write: "update folder is not private: <folder>" otherwise.
// Then creates or empties `folder`/`name` without following a link there.
// Answers the file's path, or the system's error text.
std::expected<std::string, std::string> prepare_download_file(std::string_view folder, std::string_view name);

// Appends `bytes` to the existing file at `path` (never creating it, never
// through a link). Answers nothing or the system's error text.
std::expected<void, std::string> append_chunk(const std::string& path, std::string_view bytes);

// Whether the file at `path` is ready to run: a regular file of this user
// (not a link) whose size is `received`, not 0 ("incomplete download"), and
// `received` is the announced `total` when one was announced ("size mismatch").
std::expected<void, std::string> check_installer_file(const std::string& path, std::uint64_t received,
                                                      std::uint64_t total);

// chmod 0755; a failure is ignored.
void make_installer_executable(const std::string& path);

}  // namespace selvo

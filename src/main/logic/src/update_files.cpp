#include "selvo/update_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selvo {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

// mkdir -p with the given mode for every folder it creates.
int make_folders(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (::mkdir(path.substr(0, slash).c_str(), mode) != 0 && errno != EEXIST) return errno;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return 0;
}

std::expected<void, std::string> ensure_private_folder(const std::string& folder) {
  if (int error = make_folders(folder, 0700); error != 0) return std::unexpected(system_error_text(error));
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(system_error_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected("update folder is not private: " + folder);
  }
  return {};
}

}  // namespace

std::string update_folder_path(std::optional<std::string_view> tmpdir) {
  std::string base = tmpdir && !tmpdir->empty() ? std::string(*tmpdir) : std::string("/tmp");
  if (!base.ends_with('/')) base += '/';
  return base + "selvo-update";
}

std::expected<std::string, std::string> prepare_download_file(std::string_view folder, std::string_view name) {
  const std::string folder_text(folder);
  if (auto ready = ensure_private_folder(folder_text); !ready) return std::unexpected(ready.error());
  std::string path = folder_text;
  if (!path.ends_with('/')) path += '/';
  path += name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  ::close(fd);
  return path;
}

std::expected<void, std::string> append_chunk(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(system_error_text(error));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);  // the bytes are written; a late close error would only make `received` lie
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

void make_installer_executable(const std::string& path) { (void)::chmod(path.c_str(), 0755); }

}  // namespace selvo

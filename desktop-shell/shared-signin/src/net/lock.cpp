#include "signin/lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace signin {

namespace {

constexpr std::chrono::milliseconds kPollInterval{40};
constexpr std::chrono::seconds kStaleAfter{20};

// A holder that died leaves its file behind; one whose mtime lies more than
// 20 s in the past (by the wall clock) is taken as abandoned.
bool is_stale(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto to_ns = [](const struct timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  const auto modified = to_ns(info.st_mtim);
  const auto current = to_ns(now);
  if (modified > current) return false;
  return current - modified > kStaleAfter;
}

void write_pid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  const ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
}

}  // namespace

DeviceLock::~DeviceLock() { release_device_lock(*this); }

DeviceLock::DeviceLock(DeviceLock&& other) noexcept : path_(std::move(other.path_)), owned_(other.owned_) {
  other.owned_ = false;
}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    owned_ = other.owned_;
    other.owned_ = false;
  }
  return *this;
}

void release_device_lock(DeviceLock& lock) {
  if (!lock.owned_) return;
  ::unlink(lock.path_.c_str());
  lock.owned_ = false;
}

std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::milliseconds lock_wait) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected(LockError{LockError::Kind::Io, error.message()});
  ::chmod(dir.c_str(), 0700);

  const std::filesystem::path file = dir / "device.lock";
  const auto start = std::chrono::steady_clock::now();
  const auto waited_enough = [&] { return std::chrono::steady_clock::now() - start >= lock_wait; };
  for (;;) {
    const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      write_pid(fd);
      ::close(fd);
      return DeviceLock(file);
    }
    if (errno != EEXIST) return std::unexpected(LockError{LockError::Kind::Io, std::strerror(errno)});

    // Retry at once after removing a stale file; one that cannot be removed
    // is waited on like a fresh one rather than spun on.
    if (is_stale(file) && ::unlink(file.c_str()) == 0) {
      if (waited_enough()) return std::unexpected(LockError{LockError::Kind::Busy, {}});
      continue;
    }
    if (waited_enough()) return std::unexpected(LockError{LockError::Kind::Busy, {}});
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace signin

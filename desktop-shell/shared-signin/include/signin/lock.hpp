#pragma once

// The cross-process lock file "device.lock" that serialises record changes.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace signin {

struct LockError {
  enum class Kind { Busy, Io };
  Kind kind;
  std::string text;  // the system's text for Io; never shown to users
};

class DeviceLock {
 public:
  explicit DeviceLock(std::filesystem::path path) : path_(std::move(path)), owned_(true) {}
  ~DeviceLock();
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool owned() const { return owned_; }

  friend void release_device_lock(DeviceLock& lock);

 private:
  std::filesystem::path path_;
  bool owned_;
};

// Waits up to `lock_wait` (polling every 40 ms) for the exclusive create of
// "device.lock"; a file older than 20 s is taken as left by a dead holder.
std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::milliseconds lock_wait);

// Removes the lock file when owned; the destructor does the same.
void release_device_lock(DeviceLock& lock);

}  // namespace signin

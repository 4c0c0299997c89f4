#pragma once

// The cross-process lock file "device.lock" that serialises record changes.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "signin/folder.hpp"

namespace signin {

struct LockError {
  enum class Kind { Busy, Io };
  Kind kind;
  std::string text;  // the system's text, or what is wrong with the folder, for Io; never shown to users
};

class DeviceLock {
 public:
  ~DeviceLock();
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool owned() const { return held_ != nullptr; }
  // The folder the lock was taken in; valid while owned.
  const SigninFolder& folder() const;
  // Whether "device.lock" is still the file this holder created: not once a
  // peer has taken it over (this process frozen past the stale age, say) or
  // it is gone. Every change of the record or the marker under the lock asks
  // this right before it is made, and is not made on false.
  bool still_held() const;

  friend std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                                  std::chrono::milliseconds lock_wait);
  friend void release_device_lock(DeviceLock& lock);

 private:
  struct Held;
  DeviceLock(std::filesystem::path path, std::unique_ptr<Held> held);
  std::filesystem::path path_;
  std::unique_ptr<Held> held_;  // null once released or moved from
};

// Waits up to `lock_wait` (polling every 40 ms) for the exclusive create of
// "device.lock" in the sign-in folder (made private, and refused as Io when
// it is not ours alone). A file dated more than 20 s before or after the wall
// clock is taken as left by a dead holder; a holder keeps its own file
// younger than that for as long as it holds it.
std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::milliseconds lock_wait);

// Removes the lock file when owned and it is still the file this holder
// created; the destructor does the same.
void release_device_lock(DeviceLock& lock);

// The check before a change made under `lock`: true while it is still held.
std::function<bool()> while_held(const DeviceLock& lock);

}  // namespace signin

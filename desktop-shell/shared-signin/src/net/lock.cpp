#include "signin/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>

namespace signin {

namespace {

constexpr char kLockName[] = "device.lock";
constexpr std::chrono::milliseconds kPollInterval{40};
constexpr std::chrono::seconds kStaleAfter{20};
// Far inside kStaleAfter, so that even a holder whose thread a loaded machine
// holds back for many seconds never looks abandoned.
constexpr std::chrono::seconds kHeartbeat{4};
// How long a release waits for a takeover in another process to finish.
constexpr std::chrono::seconds kReleaseGuardWait{1};

// A holder that died leaves its file behind; one whose mtime lies more than
// 20 s from the wall clock is taken as abandoned. Ahead counts too: a clock
// stepped back (a hardware clock corrected at boot) would otherwise keep a
// dead holder's file fresh until that time, while a live holder's file is
// never more than a few seconds old.
bool is_stale(const struct stat& info) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto to_ns = [](const struct timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  const auto modified = to_ns(info.st_mtim);
  const auto current = to_ns(now);
  return modified > current ? modified - current > kStaleAfter : current - modified > kStaleAfter;
}

// Every removal of the lock file by this code, a takeover's or a holder's
// own, happens under this guard (an flock on the folder itself, so the
// folder keeps exactly its two files). The only other change to the name is
// an exclusive create, which cannot succeed while a file stands there; so
// the file that was looked at under the guard is the file that is removed.
class RemovalGuard {
 public:
  explicit RemovalGuard(const SigninFolder& folder) : fd_(folder.fd()) {
    locked_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    // A file system without flock gives no guard at all; the removal then
    // goes ahead unguarded rather than never.
    taken_ = locked_ || (errno != EWOULDBLOCK && errno != EINTR);
  }
  ~RemovalGuard() {
    if (locked_) ::flock(fd_, LOCK_UN);
  }
  RemovalGuard(const RemovalGuard&) = delete;
  RemovalGuard& operator=(const RemovalGuard&) = delete;
  bool taken() const { return taken_; }

 private:
  int fd_;
  bool locked_ = false;
  bool taken_ = false;
};

bool look(const SigninFolder& folder, struct stat& info) {
  return ::fstatat(folder.fd(), kLockName, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes the lock file when it is stale. Another process may be doing the
// same this very moment, or have just done it and taken the lock afresh:
// the file is judged again under the guard, and only that file goes.
bool remove_if_stale(const SigninFolder& folder) {
  struct stat info {};
  if (!look(folder, info) || !is_stale(info)) return false;
  const RemovalGuard guard(folder);
  if (!guard.taken()) return false;  // someone else is at it: look again at the next poll
  if (!look(folder, info) || !is_stale(info)) return false;
  return ::unlinkat(folder.fd(), kLockName, 0) == 0;
}

void write_pid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  const ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
}

// Touches the lock file every few seconds until asked to stop: peers judge
// staleness by its mtime alone.
std::jthread start_heartbeat(int fd) {
  return std::jthread([fd](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, stop, kHeartbeat, [&stop] { return stop.stop_requested(); })) {
      ::futimens(fd, nullptr);
    }
  });
}

}  // namespace

struct DeviceLock::Held {
  SigninFolder folder;
  common::UniqueFd file;  // the lock file this holder created, kept open for the heartbeat
  struct stat identity;
  std::jthread heartbeat;

  // The file stays open while held, so its inode cannot be handed to a
  // later lock file: the same identity at the name means the same file.
  bool name_is_ours() const {
    struct stat now {};
    return look(folder, now) && now.st_dev == identity.st_dev && now.st_ino == identity.st_ino;
  }

  // Removes the lock file only while the name still stands for ours: after a
  // long freeze of this process a peer may have taken over, and its lock is
  // not ours to remove. A takeover that cannot finish in time leaves the
  // file, which goes stale now that it is no longer touched.
  void remove_own_file() const {
    const auto until = std::chrono::steady_clock::now() + kReleaseGuardWait;
    for (;;) {
      const RemovalGuard guard(folder);
      if (guard.taken()) {
        if (name_is_ours()) ::unlinkat(folder.fd(), kLockName, 0);
        return;
      }
      if (std::chrono::steady_clock::now() >= until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

DeviceLock::DeviceLock(std::filesystem::path path, std::unique_ptr<Held> held)
    : path_(std::move(path)), held_(std::move(held)) {}

DeviceLock::~DeviceLock() { release_device_lock(*this); }

DeviceLock::DeviceLock(DeviceLock&& other) noexcept = default;

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    held_ = std::move(other.held_);
  }
  return *this;
}

const SigninFolder& DeviceLock::folder() const { return held_->folder; }

bool DeviceLock::still_held() const { return held_ && held_->name_is_ours(); }

std::function<bool()> while_held(const DeviceLock& lock) {
  return [&lock] { return lock.still_held(); };
}

void release_device_lock(DeviceLock& lock) {
  if (!lock.held_) return;
  const std::unique_ptr<DeviceLock::Held> held = std::move(lock.held_);
  held->heartbeat.request_stop();
  held->heartbeat.join();
  held->remove_own_file();
}

std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::milliseconds lock_wait) {
  auto folder = open_signin_folder(dir, true);
  if (!folder) return std::unexpected(LockError{LockError::Kind::Io, folder.error().text});

  const auto start = std::chrono::steady_clock::now();
  const auto waited_enough = [&] { return std::chrono::steady_clock::now() - start >= lock_wait; };
  for (;;) {
    struct stat identity {};
    common::UniqueFd file = open_in_folder(*folder, kLockName, O_CREAT | O_EXCL | O_WRONLY, 0666, &identity);
    if (file) {
      write_pid(file.get());
      auto held = std::make_unique<DeviceLock::Held>(DeviceLock::Held{
          .folder = std::move(*folder), .file = std::move(file), .identity = identity, .heartbeat = {}});
      try {
        held->heartbeat = start_heartbeat(held->file.get());
      } catch (const std::system_error& error) {
        // A lock that cannot be kept fresh would be taken from us mid-work.
        held->remove_own_file();
        return std::unexpected(LockError{LockError::Kind::Io, error.what()});
      }
      return DeviceLock(dir / kLockName, std::move(held));
    }
    if (errno != EEXIST) return std::unexpected(LockError{LockError::Kind::Io, std::strerror(errno)});

    // Retry at once after removing a stale file; one that cannot be removed
    // is waited on like a fresh one rather than spun on.
    if (remove_if_stale(*folder)) {
      if (waited_enough()) return std::unexpected(LockError{LockError::Kind::Busy, {}});
      continue;
    }
    if (waited_enough()) return std::unexpected(LockError{LockError::Kind::Busy, {}});
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace signin

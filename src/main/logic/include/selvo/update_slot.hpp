#pragma once
// The shared state of self-update: one lock around the current download.
#include <cstdint>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

namespace selvo {

struct UpdateDownload {
  std::string path;
  std::uint64_t total = 0;     // announced size, 0 when none was announced
  std::uint64_t received = 0;  // decoded bytes appended so far
};

inline constexpr const char* kStatePoisoned = "state poisoned";

// When an operation ends abnormally (an exception leaves it) while holding
// the lock, the download may be half-updated: the slot is then marked broken
// and every later lock attempt answers "state poisoned".
class UpdateSlot {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

    std::optional<UpdateDownload>& operator*() { return slot_->download_; }
    std::optional<UpdateDownload>* operator->() { return &slot_->download_; }

   private:
    friend class UpdateSlot;
    explicit Guard(UpdateSlot& slot);
    UpdateSlot* slot_;
    std::unique_lock<std::mutex> lock_;
    int uncaught_at_start_;
  };

  // The locked download, or "state poisoned".
  std::expected<Guard, std::string> lock();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  std::optional<UpdateDownload> download_;
};

}  // namespace selvo

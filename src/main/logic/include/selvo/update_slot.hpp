#pragma once
// The shared state of self-update: one lock around the current downloads, at
// most one per webview (by the webview's label), so that windows updating at
// the same time each stream into a file of their own.
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace selvo {

struct UpdateDownload {
  std::string path;
  std::uint64_t total = 0;     // announced size, 0 when none was announced
  std::uint64_t received = 0;  // decoded bytes appended so far
};

inline constexpr const char* kStatePoisoned = "state poisoned";

// When an operation ends abnormally (an exception leaves it) while holding
// the lock, a download may be half-updated: the slot is then marked broken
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

    // The download that `webview` began last; null when it began none.
    UpdateDownload* download(std::string_view webview);
    // Puts `download` in place of the one `webview` began before, if any;
    // other webviews' downloads stay as they are.
    void replace(const std::string& webview, UpdateDownload download);
    // Drops the download of `webview` (its window is gone); its file stays.
    void forget(std::string_view webview);

   private:
    friend class UpdateSlot;
    explicit Guard(UpdateSlot& slot);
    UpdateSlot* slot_;
    std::unique_lock<std::mutex> lock_;
    int uncaught_at_start_;
  };

  // The locked downloads, or "state poisoned".
  std::expected<Guard, std::string> lock();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;                                          // guarded by mutex_
  std::map<std::string, UpdateDownload, std::less<>> downloads_;  // by webview label, guarded by mutex_
};

}  // namespace selvo

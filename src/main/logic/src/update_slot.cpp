#include "selvo/update_slot.hpp"

#include <utility>

namespace selvo {

UpdateSlot::Guard::Guard(UpdateSlot& slot)
    : slot_(&slot), lock_(slot.mutex_), uncaught_at_start_(std::uncaught_exceptions()) {}

UpdateSlot::Guard::Guard(Guard&& other) noexcept
    : slot_(other.slot_), lock_(std::move(other.lock_)), uncaught_at_start_(other.uncaught_at_start_) {}

UpdateSlot::Guard::~Guard() {
  // More exceptions in flight than when the lock was taken: the holder is unwinding.
  if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_at_start_) slot_->poisoned_ = true;
}

UpdateDownload* UpdateSlot::Guard::download(std::string_view webview) {
  auto found = slot_->downloads_.find(webview);
  return found == slot_->downloads_.end() ? nullptr : &found->second;
}

void UpdateSlot::Guard::replace(const std::string& webview, UpdateDownload download) {
  slot_->downloads_.insert_or_assign(webview, std::move(download));
}

void UpdateSlot::Guard::forget(std::string_view webview) {
  if (auto found = slot_->downloads_.find(webview); found != slot_->downloads_.end()) slot_->downloads_.erase(found);
}

std::expected<UpdateSlot::Guard, std::string> UpdateSlot::lock() {
  Guard guard(*this);
  if (poisoned_) return std::unexpected(kStatePoisoned);
  return guard;
}

}  // namespace selvo

#include "selvo/update_slot.hpp"

namespace selvo {

UpdateSlot::Guard::Guard(UpdateSlot& slot)
    : slot_(&slot), lock_(slot.mutex_), uncaught_at_start_(std::uncaught_exceptions()) {}

UpdateSlot::Guard::Guard(Guard&& other) noexcept
    : slot_(other.slot_), lock_(std::move(other.lock_)), uncaught_at_start_(other.uncaught_at_start_) {}

UpdateSlot::Guard::~Guard() {
  // More exceptions in flight than when the lock was taken: the holder is unwinding.
  if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_at_start_) slot_->poisoned_ = true;
}

std::expected<UpdateSlot::Guard, std::string> UpdateSlot::lock() {
  Guard guard(*this);
  if (poisoned_) return std::unexpected(kStatePoisoned);
  return guard;
}

}  // namespace selvo

#pragma once
#include <chrono>
#include <functional>

namespace support {

// Polls `done` until it holds or `limit` passes; the last look decides.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15));

}  // namespace support

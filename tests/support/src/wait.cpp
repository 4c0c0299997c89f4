/*
 * Measures the limit on the steady clock, so changes to the wall clock cannot stretch or cut the
 * wait.
 */
#include "support/wait.hpp"

#include <thread>

namespace support {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Catches a condition that came true during the last sleep, and gives a zero limit one look.
  return done();
}

}  // namespace support

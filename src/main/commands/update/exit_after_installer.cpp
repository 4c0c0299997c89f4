#include <chrono>
#include <cstdlib>
#include <thread>

#include "selvo/update_commands.hpp"

namespace selvo {

// Long enough for the page to see the install answer before the app goes.
inline constexpr std::chrono::milliseconds kExitDelay{900};

void exit_after_installer(fw::AppHandle app) {
  std::this_thread::sleep_for(kExitDelay);
  if (app.exit(0)) return;
  // The event loop is gone or stuck: end the process ourselves. _Exit, since
  // other threads may still be using what static destructors would tear down.
  app.cleanup_before_exit();
  std::_Exit(0);
}

}  // namespace selvo

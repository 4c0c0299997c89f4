#pragma once
#include "fw/window.hpp"

namespace fw::detail {

struct AppCore;

// GUI thread: creates the window, its webview, scripts and hooks, and
// starts loading the first address.
Result<Window> build_window_now(AppCore& app, WindowConfig config);

}  // namespace fw::detail

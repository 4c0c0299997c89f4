#pragma once
// The setup hook: turns the chosen title and start address into the running
// shell (update state, shared sign-in start, the main window and its hooks).
#include <string>

#include "fw/app.hpp"
#include "fw/window.hpp"
#include "selvo/settings.hpp"

namespace selvo {

inline constexpr const char* kMainWindowLabel = "main";

// The main window's settings: label "main", maximised, 1280 x 800 when not,
// at least 480 x 360, no native drag-and-drop handler, and `boot_script` as
// its one document-start script.
fw::WindowConfig main_window_config(fw::WebviewUrl first_address, std::string title, std::string boot_script);

// The hook the entry registers; it runs once on the GUI thread before any
// window exists.
fw::SetupHook make_setup_hook(Settings settings, std::string title, std::string start_url);

}  // namespace selvo

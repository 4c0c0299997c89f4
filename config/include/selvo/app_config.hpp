#pragma once
// The configuration the shell is built with, and the framework context made
// from it. Everything here is constant data of the program.
#include <optional>
#include <span>
#include <string_view>

#include "fw/context.hpp"
#include "selvo/settings.hpp"

namespace selvo {

struct AppConfig {
  std::optional<std::string_view> product_name;
  std::optional<std::string_view> version;  // a semantic version text
  std::string_view identifier;
  std::string_view frontend_dist;           // compiled in as the embedded assets
  // No window is declared here: the setup hook builds the main window in code.
  bool global_api_enabled = true;
  bool freeze_prototype = false;
  std::optional<std::string_view> csp;
  std::span<const std::string_view> bundle_icons;  // absolute paths on the build machine
};

const AppConfig& app_config();
fw::PackageInfo package_info();
fw::Icon default_window_icon();       // 32x32 RGBA from desktop-icons/32x32.png
fw::EmbeddedAssets embedded_assets(); // the local front end: "/index.html"

// The whole context for the framework.
fw::Context build_context(const Settings& settings);
// build_context on a thread of its own with an 8 MiB stack, joined before it
// returns; failing to start that thread is fatal.
fw::Context build_context_on_big_stack(const Settings& settings);

}  // namespace selvo

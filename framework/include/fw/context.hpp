#pragma once
// The application context: everything fixed when the program is built.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fw/access.hpp"
#include "fw/assets.hpp"

namespace fw {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  std::string to_string() const;
};
// "1.2.3[-pre][+build]"; nothing when the text is not a version.
std::optional<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string build_name;
};

struct Icon {
  int width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, rows from the top
};

struct Context {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  PackageInfo package;
  Icon default_window_icon;
  EmbeddedAssets assets;
  bool global_api_enabled = true;  // inject the page-global script object
  bool freeze_prototype = false;   // freeze Object.prototype at document start
  std::optional<std::string> csp;
  std::vector<std::string> bundle_icons;
  AccessCheck access;              // empty: every call is refused
};

}  // namespace fw

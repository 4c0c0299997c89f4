#pragma once
// Declarations of the data the build generates into this library.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fw/permissions.hpp"

namespace selvo::generated {

std::span<const fw::PermissionManifest> own_manifests();

extern const std::uint8_t index_html_br[];
extern const std::size_t index_html_br_size;
extern const std::uint8_t window_icon_rgba[];
extern const std::size_t window_icon_rgba_size;
extern const std::span<const std::string_view> bundle_icons;

}  // namespace selvo::generated

#include "selvo/window_rules.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace selvo {
namespace {

struct SizeLimits {
  double min_width, max_width, min_height, max_height;
};

LogicalSize clamp_size(std::optional<double> width, std::optional<double> height, const SizeLimits& limits) {
  const double w = std::min(limits.max_width, std::max(limits.min_width, width.value_or(1280.0)));
  const double h = std::min(limits.max_height, std::max(limits.min_height, height.value_or(800.0)));
  return {w, h};
}

bool is_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::optional<WindowOp> parse_window_op(std::string_view op) {
  static constexpr std::array<std::pair<std::string_view, WindowOp>, 7> kNames{{
      {"size", WindowOp::Size},
      {"close", WindowOp::Close},
      {"front", WindowOp::Front},
      {"framed", WindowOp::Framed},
      {"frameless", WindowOp::Frameless},
      {"maximize", WindowOp::Maximize},
      {"fullscreen", WindowOp::Fullscreen},
  }};
  for (const auto& [name, value] : kNames) {
    if (name == op) return value;
  }
  return std::nullopt;
}

LogicalSize window_ctl_size(std::optional<double> width, std::optional<double> height) {
  return clamp_size(width, height, {320.0, 7680.0, 240.0, 4320.0});
}

LogicalSize panel_window_size(std::optional<double> width, std::optional<double> height) {
  return clamp_size(width, height, {480.0, 7680.0, 360.0, 4320.0});
}

std::string panel_window_label(std::optional<std::string_view> label) {
  std::string kept;
  if (label) {
    // Bytes of multi-byte UTF-8 characters are never ASCII, so they drop out whole.
    for (char c : *label) {
      if (!is_label_character(c)) continue;
      kept += c;
      if (kept.size() == kMaxLabelCharacters) break;
    }
  }
  return kept.empty() ? std::string(kDefaultPanelWindowLabel) : kept;
}

std::string default_window_title(std::optional<std::string_view> title) {
  return title ? std::string(*title) : std::string(kDefaultWindowTitle);
}

}  // namespace selvo

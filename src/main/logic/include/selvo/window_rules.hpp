#pragma once
// Rules of the window commands: operation names, sizes, labels and titles.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace selvo {

enum class WindowOp { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };

// The operation named exactly (case-sensitive, untrimmed) by `op`, if any.
std::optional<WindowOp> parse_window_op(std::string_view op);

// Logical pixels.
struct LogicalSize {
  double width;
  double height;
  bool operator==(const LogicalSize&) const = default;
};

// "size" of selvo_window_ctl: default 1280 x 800, held in 320..7680 x 240..4320.
LogicalSize window_ctl_size(std::optional<double> width, std::optional<double> height);

// Inner size of a new panel window: default 1280 x 800, held in 480..7680 x 360..4320.
LogicalSize panel_window_size(std::optional<double> width, std::optional<double> height);

inline constexpr const char* kDefaultPanelWindowLabel = "selvo-game";
inline constexpr std::size_t kMaxLabelCharacters = 48;

// Keeps ASCII letters, digits, '_' and '-' of `label`, at most 48 of them;
// "selvo-game" when nothing is kept or no label was given.
std::string panel_window_label(std::optional<std::string_view> label);

inline constexpr const char* kDefaultWindowTitle = "سلوو";

// The given title (an empty one stays empty), or "سلوو" when none was given.
std::string default_window_title(std::optional<std::string_view> title);

}  // namespace selvo

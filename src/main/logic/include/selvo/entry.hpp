#pragma once
// Start-up rules of the program's entry that need no window.
#include <span>
#include <string>
#include <string_view>

namespace selvo {

// The address the main window starts at. `command_line` is the whole command
// line, the program's name first. The first argument is taken, exactly as
// given, when it is an https address on the host of `default_panel_url`;
// otherwise (no argument, not UTF-8, unparsable, other scheme or host) the
// result is `default_panel_url`. Later arguments do not count.
std::string choose_start_url(std::span<const std::string> command_line, std::string_view default_panel_url);

// Sets the environment variable `name` to "1", replacing any value. A failure
// is fatal: the message names the variable, the value and the system's error.
void set_env_flag(const char* name);

// The WebKit switches the shell needs on these desktops; each is set to "1"
// only when it is absent, so a user's own value (even an empty one) wins.
inline constexpr const char* kWebkitEnvFlags[] = {"WEBKIT_DISABLE_DMABUF_RENDERER",
                                                  "WEBKIT_DISABLE_COMPOSITING_MODE"};
void apply_webkit_environment();

}  // namespace selvo

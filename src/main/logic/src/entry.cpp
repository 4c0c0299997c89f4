#include "selvo/entry.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fw/url.hpp"
#include "selvo/fatal.hpp"
#include "selvo/panel_address.hpp"
#include "signin/text.hpp"

namespace selvo {

std::string choose_start_url(std::span<const std::string> command_line, std::string_view default_panel_url) {
  if (command_line.size() >= 2) {
    const std::string& candidate = command_line[1];
    // Bytes that are not UTF-8 never reach the parser: they fall back like any unusable address.
    if (signin::is_valid_utf8(candidate)) {
      auto parsed = fw::url::parse(candidate);
      auto panel = fw::url::parse(default_panel_url);
      if (parsed && panel && is_https_on_host_of(*parsed, *panel)) return candidate;
    }
  }
  return std::string(default_panel_url);
}

void set_env_flag(const char* name) {
  if (::setenv(name, "1", 1) != 0) {
    const int error = errno;
    fatal(std::string("cannot set environment variable ") + name + " to \"1\": " + std::strerror(error));
  }
}

void apply_webkit_environment() {
  for (const char* name : kWebkitEnvFlags) {
    if (std::getenv(name) == nullptr) set_env_flag(name);
  }
}

}  // namespace selvo

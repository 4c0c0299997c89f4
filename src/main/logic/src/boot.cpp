#include "selvo/boot.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "selvo/js_string.hpp"

namespace selvo {

std::string boot_language(const EnvReader& env) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = env(name);
    if (!value) continue;
    const std::string_view piece = std::string_view(*value).substr(0, value->find_first_of("_.-@"));
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    if (lower.size() == 2) return lower;
  }
  return {};
}

std::string boot_script(std::string_view start_url, std::string_view boot_language, std::string_view bridge_script) {
  std::string script = "window.__QV_PANEL_URL=";
  script += js_string_literal(start_url);
  script += ";\nwindow.__QV_BOOT_LANG=";
  script += js_string_literal(boot_language);
  script += ";\n";
  script += bridge_script;
  return script;
}

std::string panel_window_script(std::string_view panel_url, std::string_view bridge_script) {
  std::string script = "window.__QV_PANEL_URL=";
  script += js_string_literal(panel_url);
  script += ";\n";
  script += bridge_script;
  return script;
}

std::optional<fw::url::Url> external_address(std::string_view address) {
  auto parsed = fw::url::parse(address);
  if (!parsed || (parsed->scheme() != "https" && parsed->scheme() != "http")) return std::nullopt;
  return parsed;
}

}  // namespace selvo

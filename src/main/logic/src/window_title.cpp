#include "selvo/window_title.hpp"

#include <string_view>

#include "signin/locale.hpp"
#include "signin/text.hpp"

namespace selvo {
namespace {

std::optional<std::string> trimmed_non_blank(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view trimmed = signin::trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The first piece between colons that is not blank, trimmed.
std::optional<std::string> first_language(std::string_view list) {
  while (true) {
    const size_t colon = list.find(':');
    std::string_view piece = signin::trim_white_space(list.substr(0, colon));
    if (!piece.empty()) return std::string(piece);
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string locale_window_title(const EnvReader& env) {
  const auto language = env("LANGUAGE");
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = trimmed_non_blank(env(name));
    if (locale) break;
  }
  if (!locale || *locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) return kEnglishWindowTitle;

  std::optional<std::string> tested;
  if (auto list = trimmed_non_blank(language)) tested = first_language(*list);
  if (!tested) tested = locale;
  return signin::is_persian_locale(*tested) ? kPersianWindowTitle : kEnglishWindowTitle;
}

}  // namespace selvo

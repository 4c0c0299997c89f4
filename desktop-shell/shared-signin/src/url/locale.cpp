/*
 * Tells whether a locale tag names Persian by comparing only its language part, in lower case,
 * with a fixed list.
 */
#include "signin/locale.hpp"

#include <array>
#include <string>

#include "signin/text.hpp"

namespace signin {

bool is_persian_locale(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // "fa_IR.UTF-8" is cut to "fa"; without a separator, find_first_of gives npos and the whole text
  // is kept.
  const std::string_view language = trimmed.substr(0, trimmed.find_first_of("-.@_"));
  if (language.empty()) return false;

  std::string lowered(language);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 5> persian = {"fa", "fas", "per", "pes", "prs"};
  for (std::string_view code : persian) {
    if (lowered == code) return true;
  }
  return false;
}

}  // namespace signin

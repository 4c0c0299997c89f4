#pragma once
#include <string>

#include "selvo/env.hpp"

namespace selvo {

inline constexpr const char* kPersianWindowTitle = "تارنیس";
inline constexpr const char* kEnglishWindowTitle = "Tarnis";

// The main window's title from the locale variables: Persian when the
// messages language is Persian, else English. The locale comes from LC_ALL,
// LC_MESSAGES, LANG (first present and not blank, trimmed); no locale or the
// C/POSIX locale gives English before LANGUAGE is looked at; otherwise the
// first non-blank piece of LANGUAGE, if any, decides instead of the locale.
std::string locale_window_title(const EnvReader& env);

}  // namespace selvo

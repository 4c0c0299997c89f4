#pragma once
// The main window's boot values and the page scripts the shell prepends to
// its own bridge script.
#include <optional>
#include <string>
#include <string_view>

#include "fw/url.hpp"
#include "selvo/env.hpp"

namespace selvo {

// The first two-byte language code of LC_ALL, LC_MESSAGES, LANG: each value
// is cut before its first '_', '.', '-' or '@', lower-cased with the full
// Unicode mapping, and taken when that is exactly 2 bytes of UTF-8. Empty
// when none qualifies. No trimming; LANGUAGE is not consulted.
std::string boot_language(const EnvReader& env);

// The main window's one document-start script.
std::string boot_script(std::string_view start_url, std::string_view boot_language, std::string_view bridge_script);

// The script of a further panel window; `panel_url` is the serialised panel address.
std::string panel_window_script(std::string_view panel_url, std::string_view bridge_script);

// The main window's first address as the window opens it: parsed with the
// URL parser, by the rules the entry accepted it with (so letter case and
// blanks around it do not matter), when it is an http or https address;
// nothing otherwise.
std::optional<fw::url::Url> external_address(std::string_view address);

}  // namespace selvo

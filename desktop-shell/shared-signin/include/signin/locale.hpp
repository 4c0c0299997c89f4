#pragma once

#include <string_view>

namespace signin {

// Whether a locale name or language code ("fa_IR.UTF-8", "per", "prs-AF")
// names Persian.
bool is_persian_locale(std::string_view text);

}  // namespace signin

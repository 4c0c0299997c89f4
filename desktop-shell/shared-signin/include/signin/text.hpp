#pragma once

#include <string_view>

namespace signin {

// Removes characters with the Unicode White_Space property from both ends of
// UTF-8 text. Trimming stops at the first byte sequence that is not valid
// UTF-8, so malformed input is never cut into.
std::string_view trim_white_space(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace signin

#pragma once
// The JSON text of a command's arguments, parsed. No GTK here.
#include <optional>
#include <string_view>

#include "fw/command.hpp"

namespace fw::detail {

// Texts at least this long go through the fast parser first.
inline constexpr std::size_t kLargeArgumentText = 16 * 1024;

// The parsed value, or nothing when `text` is not valid JSON. Large texts
// (a file streamed piece by piece carries a long base64 string) are parsed
// by simdjson, many times faster on long strings than nlohmann; whatever it
// refuses or might read differently goes to nlohmann, so both give the same
// values of the same JSON types.
std::optional<Json> parse_argument_text(std::string_view text);

}  // namespace fw::detail

#pragma once
// The JSON text of a command's arguments, parsed. No GTK here.
#include <string_view>

#include "fw/command.hpp"
#include "fw/result.hpp"

namespace fw::detail {

// Texts at least this long go through the fast parser first.
inline constexpr std::size_t kLargeArgumentText = 16 * 1024;

// Arrays and objects nested deeper than this are refused before anything
// recursive (copying, comparing, turning a value back into text) can meet
// them: far above what a real page sends, far below what a stack holds.
inline constexpr std::size_t kMaxArgumentDepth = 1000;

inline constexpr std::string_view kNotJsonText = "command arguments are not valid JSON";
inline constexpr std::string_view kTooDeepText = "command arguments are nested too deeply (more than 1000 levels)";

// The parsed value, or the page's answer (one of the two texts above).
// Large texts (a file streamed piece by piece carries a long base64 string)
// are parsed by simdjson, many times faster on long strings than nlohmann;
// whatever it refuses or might read differently goes to nlohmann, so both
// give the same values of the same JSON types.
Result<Json> parse_argument_text(std::string_view text);

}  // namespace fw::detail

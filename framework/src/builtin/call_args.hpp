#pragma once
// Argument shapes that several framework commands share, with the same
// invalid-argument texts as CommandCall's own extraction.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fw/app.hpp"
#include "fw/command.hpp"

namespace fw::detail {

std::string invalid_arg_text(const CommandCall& call, std::string_view key, std::string_view why);

Result<std::uint64_t> required_u64(const CommandCall& call, std::string_view key);
Result<double> required_number(const CommandCall& call, std::string_view key);
Result<std::vector<std::string>> required_string_list(const CommandCall& call, std::string_view key);
// A JSON array of integers 0 to 255.
Result<std::vector<std::uint8_t>> required_byte_list(const CommandCall& call, std::string_view key);

// The window named by the optional `label` argument, else the caller's.
Result<Window> target_window(const CommandCall& call);

// "<command>: <text>", the form of the framework commands' own refusals.
std::string command_error(const CommandCall& call, std::string_view text);

}  // namespace fw::detail

#pragma once
// Errors that callers handle travel as std::expected with a display text.
#include <expected>
#include <string>

namespace fw {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace fw

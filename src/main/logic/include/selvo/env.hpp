#pragma once
// Environment access behind a function, so rules that read variables can be
// fed a plain table.
#include <functional>
#include <optional>
#include <string>

namespace selvo {

// The value of a variable, or nothing when it is unset or unusable.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

// Reads the process environment; a value that is not valid UTF-8 counts as unset.
EnvReader process_env();

}  // namespace selvo

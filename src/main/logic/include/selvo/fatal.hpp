#pragma once
#include <string_view>

namespace selvo {

// Writes `message` and a line feed to standard error and ends the process at
// once with status 1: no unwinding, no exit handlers, no flushing of stdio.
[[noreturn]] void fatal(std::string_view message);

}  // namespace selvo

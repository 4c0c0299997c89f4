#pragma once
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace selvo::detail {

// One line on standard error, then the end of the process without unwinding.
[[noreturn]] inline void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace selvo::detail

#include "selvo/env.hpp"

#include <cstdlib>

#include "signin/text.hpp"

namespace selvo {

EnvReader process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || !signin::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace selvo

#include "call_text.hpp"

namespace fw::detail {

std::optional<CallText> split_call_text(std::string_view text) {
  if (text.empty() || (text.front() != 'j' && text.front() != 'b')) return std::nullopt;
  const std::size_t origin_end = text.find('\n', 1);
  if (origin_end == std::string_view::npos) return std::nullopt;
  const std::size_t command_end = text.find('\n', origin_end + 1);
  if (command_end == std::string_view::npos) return std::nullopt;
  return CallText{.kind = text.front(),
                  .origin = text.substr(1, origin_end - 1),
                  .command = text.substr(origin_end + 1, command_end - origin_end - 1),
                  .arguments = text.substr(command_end + 1)};
}

}  // namespace fw::detail

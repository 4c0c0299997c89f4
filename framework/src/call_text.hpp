#pragma once
// A command call as the relay posts it in one text. No GTK here.
#include <optional>
#include <string_view>

namespace fw::detail {

// The one-text form of a call, kind 'j' (a JSON text) or 'b' (base64
// bytes); framework/README.md ("The channel's wire format") has it. The
// views point into the text.
struct CallText {
  char kind;
  std::string_view origin;
  std::string_view command;
  std::string_view arguments;
};

// The parts of `text`, or nothing when it is not in that form.
std::optional<CallText> split_call_text(std::string_view text);

}  // namespace fw::detail

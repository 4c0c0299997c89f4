#pragma once
// One command message as the relay posts it.
#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "fw/command.hpp"

namespace fw::detail {

struct CommandMessage {
  std::string command;
  std::string origin;  // the calling document's own, as self.origin spells it ("null": opaque)
  Payload payload;
  DecodedTexts decoded;
};

// A call in either form the relay posts (framework/README.md, "The
// channel's wire format"); long texts in canonical base64 go to `decoded`
// already decoded. Nothing, with `error` set to the page's answer, when the
// message is malformed or its arguments are refused.
std::optional<CommandMessage> read_message(JSCValue* message, std::string& error);

}  // namespace fw::detail

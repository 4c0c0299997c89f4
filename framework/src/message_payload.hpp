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

// The relay sends most calls as one text (call_text.hpp has its form);
// else {cmd, origin, json: text} or {cmd, origin, base64: text} for raw
// bytes (typed arrays do not survive the trip to native code as such), and
// long top-level text arguments may come apart as {texts: [key, text, ...]},
// those in canonical base64 going to `decoded` already decoded. Nothing,
// with `error` set to the page's answer, when the message is malformed or
// the JSON text does not parse.
std::optional<CommandMessage> read_message(JSCValue* message, std::string& error);

}  // namespace fw::detail

#pragma once
// The arguments of one command message as the relay posts them.
#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "fw/command.hpp"

namespace fw::detail {

// The relay sends {cmd, json: text} or {cmd, base64: text} for raw bytes
// (typed arrays do not survive the trip to native code as such). Nothing,
// with `error` set to the page's answer, when the message holds neither or
// the JSON text does not parse.
std::optional<Payload> read_payload(JSCValue* message, std::string& error);

}  // namespace fw::detail

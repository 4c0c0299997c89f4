#pragma once
// The arguments of one command message as the relay posts them.
#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "fw/command.hpp"

namespace fw::detail {

// The relay sends {cmd, json: text} or {cmd, base64: text} for raw bytes
// (typed arrays do not survive the trip to native code as such); long
// top-level text arguments may come apart as {texts: [key, text, ...]}, and
// those in canonical base64 go to `decoded` already decoded. Nothing, with
// `error` set to the page's answer, when the message is malformed or the
// JSON text does not parse.
std::optional<Payload> read_payload(JSCValue* message, DecodedTexts& decoded, std::string& error);

}  // namespace fw::detail

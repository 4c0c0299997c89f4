#pragma once
// Events from native code to the pages' listeners.
#include <string>
#include <string_view>

#include "fw/command.hpp"

namespace fw::detail {

struct AppCore;

// GUI thread. Delivers to every webview whose page listens to `event`, or
// only to the webview labelled `*target` when one is given.
void deliver_event(AppCore& app, std::string_view event, const Json& payload, const std::string* target);
// The same with the payload already written as JSON text.
void deliver_event_text(AppCore& app, std::string_view event, const std::string& payload_text,
                        const std::string* target);

}  // namespace fw::detail

#pragma once
// Native side of the page-to-native command channel.
#include <webkit2/webkit2.h>

#include <memory>

#include "fw/command.hpp"

namespace fw::detail {

struct WindowCore;
struct Responder;

// Registers the channel's message handler (in its own script world) and
// the page-side scripts on a webview's content manager.
void install_channel(const std::shared_ptr<WindowCore>& window, WebKitUserContentManager* content);

// GUI thread: the access check, then a framework command or the
// application's handler; every path answers through `responder`.
void dispatch_call(const std::shared_ptr<WindowCore>& window, std::string command, Payload payload,
                   std::shared_ptr<Responder> responder, DecodedTexts decoded = {});

}  // namespace fw::detail

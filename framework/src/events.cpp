#include "events.hpp"

#include <webkit2/webkit2.h>

#include "app_core.hpp"
#include "scripts.hpp"

namespace fw::detail {

void deliver_event(AppCore& app, std::string_view event, const Json& payload, const std::string* target) {
  deliver_event_text(app, event, payload.dump(-1, ' ', false, Json::error_handler_t::replace), target);
}

void deliver_event_text(AppCore& app, std::string_view event, const std::string& payload_text,
                        const std::string* target) {
  const std::string name(event);
  // The payload travels as JSON text inside a string literal; the page parses
  // it, so the key order of the text is what the page sees.
  const std::string script = "window.__fwDeliverEvent(" + Json(name).dump(-1, ' ', false, Json::error_handler_t::replace) +
                             "," + Json(payload_text).dump() + ");";

  std::vector<std::shared_ptr<WindowCore>> windows;
  {
    std::lock_guard lock(app.windows_mutex);
    windows = app.windows;
  }
  for (const auto& w : windows) {
    if (!w->webview) continue;
    if (target && w->label != *target) continue;
    auto it = w->listened.find(name);
    if (it == w->listened.end() || it->second.empty()) continue;
    webkit_web_view_evaluate_javascript(w->webview, script.c_str(), static_cast<gssize>(script.size()), kChannelWorld,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace fw::detail

// event.listen, event.unlisten, event.emit, event.emit_to
#include "app_core.hpp"
#include "builtin/registry.hpp"
#include "events.hpp"

namespace fw::detail {
namespace {

// The page keeps its handlers; native keeps which events each webview
// listens to, so a page that may not listen receives nothing.
void listen(CommandCall call) {
  auto event = call.required_string("event");
  if (!event) return call.reject(event.error());
  auto id = call.optional_u64("handler");
  if (!id) return call.reject(id.error());
  // The id is read as optional, so its absence has to be refused here. Id 0 is a present value and
  // passes.
  if (!*id) return call.reject("invalid args `handler` for command `" + call.command() + "`: missing required key");
  auto window = call.window();
  if (!window) return call.reject(window.error());
  auto core = window->core();
  // Checked before the insertion, so a window whose webview is gone gains no listener entry.
  if (!core->webview) return call.reject(window_gone_text(core->label));
  core->listened[*event].insert(**id);
  // The answer is the page's own id, the one it later passes to event.unlisten as `id`.
  call.resolve(**id);
}

// Without an `id`, every listener this window has for the event is removed. Unknown events and ids
// are not errors; the answer is null either way.
void unlisten(CommandCall call) {
  auto event = call.required_string("event");
  if (!event) return call.reject(event.error());
  auto id = call.optional_u64("id");
  if (!id) return call.reject(id.error());
  auto window = call.window();
  if (!window) return call.reject(window.error());
  auto& listened = window->core()->listened;
  if (auto it = listened.find(*event); it != listened.end()) {
    if (*id) it->second.erase(**id);
    else it->second.clear();
    // An event name stays in the map only while at least one id is registered under it.
    if (it->second.empty()) listened.erase(it);
  }
  call.resolve(nullptr);
}

// Expects JSON arguments, since std::get throws for raw bytes. A missing payload is delivered as
// null, just like an explicit null.
Json payload_of(const CommandCall& call) {
  const auto& json = std::get<Json>(call.payload());
  auto it = json.find("payload");
  return it == json.end() ? Json(nullptr) : *it;
}

void emit(CommandCall call) {
  auto event = call.required_string("event");
  if (!event) return call.reject(event.error());
  // The null last argument means no target label, as in AppHandle::emit.
  deliver_event(*call.app().core(), *event, payload_of(call), nullptr);
  call.resolve(nullptr);
}

void emit_to(CommandCall call) {
  auto target = call.required_string("target");
  if (!target) return call.reject(target.error());
  auto event = call.required_string("event");
  if (!event) return call.reject(event.error());
  // The target is passed as a pointer to a local string, valid only until this function returns.
  deliver_event(*call.app().core(), *event, payload_of(call), &*target);
  call.resolve(nullptr);
}

}  // namespace

void register_event_builtins() {
  register_builtin("event.listen", listen);
  register_builtin("event.unlisten", unlisten);
  register_builtin("event.emit", emit);
  register_builtin("event.emit_to", emit_to);
}

}  // namespace fw::detail

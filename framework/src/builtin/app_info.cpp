// app.*: what the application is, and app-level listeners.
#include <map>
#include <mutex>
#include <set>

#include "builtin/call_args.hpp"
#include "builtin/granted.hpp"
#include "builtin/registry.hpp"

namespace fw::detail {
namespace {

constexpr const char* kFrameworkVersion = "0.1.0";

// Listener ids the pages registered, per app event name. No app-level
// events exist on this platform, so nothing is ever delivered to them.
struct AppListeners {
  std::mutex mutex;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> ids;
};

std::shared_ptr<AppListeners> listeners_of(const AppHandle& app) {
  app.manage(std::make_shared<AppListeners>());
  return app.state<AppListeners>();
}

template <class F>
BuiltinCommand answer_with(F value) {
  return [value](CommandCall call) { call.resolve(value(call.app().context())); };
}

void register_listener(CommandCall call) {
  auto event = call.required_string("event");
  if (!event) return call.reject(event.error());
  auto id = required_u64(call, "handler");
  if (!id) return call.reject(id.error());
  auto listeners = listeners_of(call.app());
  std::lock_guard lock(listeners->mutex);
  listeners->ids[*event].insert(*id);
  call.resolve(*id);
}

void remove_listener(CommandCall call) {
  auto event = call.required_string("event");
  if (!event) return call.reject(event.error());
  auto id = required_u64(call, "id");
  if (!id) return call.reject(id.error());
  auto listeners = listeners_of(call.app());
  std::lock_guard lock(listeners->mutex);
  if (auto it = listeners->ids.find(*event); it != listeners->ids.end()) {
    it->second.erase(*id);
    if (it->second.empty()) listeners->ids.erase(it);
  }
  call.resolve(nullptr);
}

}  // namespace

void register_app_info_builtins() {
  register_builtin("app.version", answer_with([](const Context& c) { return Json(c.package.version.to_string()); }));
  register_builtin("app.name", answer_with([](const Context& c) { return Json(c.package.name); }));
  register_builtin("app.framework_version", answer_with([](const Context&) { return Json(kFrameworkVersion); }));
  register_builtin("app.identifier", answer_with([](const Context& c) { return Json(c.identifier); }));
  // How the program was installed is not recorded anywhere the framework
  // can read, so it does not claim a package format.
  register_builtin("app.bundle_type", answer_with([](const Context&) { return Json(nullptr); }));
  register_builtin("app.supports_multiple_windows", answer_with([](const Context&) { return Json(true); }));
  register_builtin("app.register_listener", register_listener);
  register_builtin("app.remove_listener", remove_listener);
}

}  // namespace fw::detail

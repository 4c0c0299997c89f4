// AppHandle: managed state, windows, events and exit, from any thread.
#include <cstdio>
#include <iostream>

#include "app_core.hpp"
#include "events.hpp"
#include "window_builder.hpp"

namespace fw {
namespace detail {

// The shared pointer is copied while the lock is held, so the window object outlives a concurrent
// removal from the list. Null means no window carries the label.
std::shared_ptr<WindowCore> AppCore::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex);
  for (const auto& w : windows)
    if (w->label == label) return w;
  return nullptr;
}

// The first call fixes the exit code: after request_exit(3), a later request_exit(0) still leaves
// 3. Later calls do repeat the closing and quitting, which run_app uses to destroy windows still
// open once the loop has returned.
void AppCore::request_exit(int code) {
  if (!exiting) {
    exiting = true;
    exit_code = code;
  }
  // Windows are destroyed from a copy, with the mutex released. forget_window takes the same
  // non-recursive mutex and erases from this list, so calling it during a loop over the list
  // itself would deadlock or invalidate the iteration.
  std::vector<std::shared_ptr<WindowCore>> open;
  {
    std::lock_guard lock(windows_mutex);
    open = windows;
  }
  for (const auto& w : open)
    if (w->window) gtk_widget_destroy(GTK_WIDGET(w->window));
  // The loop is null until run_app creates it and again after run_app releases it.
  if (loop) g_main_loop_quit(loop);
}

// Setting `exiting` before windows are destroyed matters here: while request_exit empties the
// list, the last removal does not start a second exit with code 0.
void AppCore::forget_window(const std::shared_ptr<WindowCore>& window) {
  bool last = false;
  {
    std::lock_guard lock(windows_mutex);
    std::erase(windows, window);
    last = windows.empty();
  }
  // Called outside the locked block because request_exit locks windows_mutex itself.
  if (last && !exiting) request_exit(0);
}

}  // namespace detail

AppHandle::AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

// The reference points into the shared core, so it is valid only while something keeps that core
// alive.
const Context& AppHandle::context() const { return core_->context; }

Runtime& AppHandle::runtime() const { return *core_->runtime; }

// The first state stored for a type stays; a second one is dropped and the answer is false.
bool AppHandle::manage_any(std::type_index type, std::shared_ptr<void> state) const {
  std::lock_guard lock(core_->state_mutex);
  return core_->states.try_emplace(type, std::move(state)).second;
}

// Null when nothing was stored for the type. The mutex guards the map only, so a state used from
// several threads needs its own locking, as AppListeners has.
std::shared_ptr<void> AppHandle::state_any(std::type_index type) const {
  std::lock_guard lock(core_->state_mutex);
  auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

Result<Window> AppHandle::build_window(WindowConfig config) const {
  // The job owns a reference to the core instead of using `this`, so it does not depend on the
  // handle's lifetime. The other methods that pass work to `gui` do the same.
  auto core = core_;
  return core_->gui.call<Window>(
      [core, config = std::move(config)]() mutable { return detail::build_window_now(*core, std::move(config)); });
}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  if (auto w = core_->find_window(label)) return Window(w);
  return std::nullopt;
}

// A snapshot: windows may open or close as soon as the lock is released.
std::vector<Window> AppHandle::windows() const {
  std::lock_guard lock(core_->windows_mutex);
  std::vector<Window> out;
  for (const auto& w : core_->windows) out.emplace_back(w);
  return out;
}

Status AppHandle::emit(std::string_view event, const Json& payload) const {
  if (event.empty()) return fail("an event needs a name");
  auto core = core_;
  // The name is copied into a string because the caller's view may not live as long as the job.
  return core_->gui.call_status([core, name = std::string(event), payload]() -> Status {
    detail::deliver_event(*core, name, payload, nullptr);
    return {};
  });
}

Status AppHandle::emit_json_text(std::string_view event, std::string payload_json) const {
  if (event.empty()) return fail("an event needs a name");
  // Json::accept only checks the syntax; the original text is then delivered without being turned
  // into a Json value.
  if (!Json::accept(payload_json)) return fail("an event payload must be JSON text");
  auto core = core_;
  return core_->gui.call_status([core, name = std::string(event), text = std::move(payload_json)]() -> Status {
    detail::deliver_event_text(*core, name, text, nullptr);
    return {};
  });
}

Status AppHandle::exit(int code) const {
  auto core = core_;
  return core_->gui.call_status([core, code]() -> Status {
    core->request_exit(code);
    return {};
  });
}

// Builder::run ends in std::_Exit, which runs no static destructors and need not write out
// buffered output.
void AppHandle::cleanup_before_exit() const {
  std::fflush(stdout);
  std::fflush(stderr);
  std::cout.flush();
}

Status AppHandle::allow_tls_certificate_for_host(const std::string& pem, const std::string& host) const {
  auto core = core_;
  return core_->gui.call_status([core, pem, host]() -> Status {
    g_autoptr(GError) error = nullptr;
    // Length -1 tells GLib that the text ends at its NUL.
    g_autoptr(GTlsCertificate) cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
    if (!cert) return fail(std::string("invalid certificate: ") + (error ? error->message : "unknown error"));
    webkit_web_context_allow_tls_certificate_for_host(core->web_context.get(), cert, host.c_str());
    return {};
  });
}

}  // namespace fw

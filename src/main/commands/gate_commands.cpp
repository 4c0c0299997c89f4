// The gate and readiness signals: only the panel's own page may send them.
#include "command_bodies.hpp"
#include "selvo/panel_page.hpp"

namespace selvo {

void gate_command(const Settings& settings, const fw::CommandCall& call) {
  const auto window = call.window();
  if (!window) return call.reject(window.error());
  if (!is_panel_page(settings, call)) return call.reject("gate: not the application's own page");
  if (auto shown = window->show(); !shown) return call.reject(shown.error());
  call.resolve(nullptr);
}

void app_ready_command(const Settings& settings, const fw::CommandCall& call) {
  const auto window = call.window();
  if (!window) return call.reject(window.error());
  if (!is_panel_page(settings, call)) return call.reject("ready: not the application's own page");
  call.resolve(nullptr);
}

}  // namespace selvo

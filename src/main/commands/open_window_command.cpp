// selvo_open_window: a further window on the panel's host, or the one
// already open under the same label brought forward. Runs on a runtime
// worker; the framework carries the build and the window operations to the
// GUI thread.
#include "command_bodies.hpp"
#include "fw/app.hpp"
#include "selvo/boot.hpp"
#include "selvo/bridge_script.hpp"
#include "selvo/panel_address.hpp"
#include "selvo/window_rules.hpp"

namespace selvo {

void open_window_command(const Settings& settings, const fw::CommandCall& call) {
  const auto url = call.required_string("url");
  if (!url) return call.reject(url.error());
  const auto width = call.optional_number("width");
  if (!width) return call.reject(width.error());
  const auto height = call.optional_number("height");
  if (!height) return call.reject(height.error());
  const auto label_arg = call.optional_string("label");
  if (!label_arg) return call.reject(label_arg.error());
  const auto title_arg = call.optional_string("title");
  if (!title_arg) return call.reject(title_arg.error());

  const auto target = panel_host_target(*url, settings.default_panel_url());
  if (!target) return call.reject(open_window_error_text(target.error()));

  const std::string label = panel_window_label(*label_arg);
  fw::AppHandle& app = call.app();
  if (const auto existing = app.get_window(label)) {
    // Brought forward only: neither navigated nor resized.
    (void)existing->show();
    (void)existing->set_focus();
    return call.resolve(nullptr);
  }

  const LogicalSize size = panel_window_size(*width, *height);
  fw::WindowConfig config;
  config.label = label;
  config.url = fw::WebviewUrl::external(target->address.href());
  config.title = default_window_title(*title_arg);
  config.inner_size = {size.width, size.height};
  config.focused = true;
  config.init_scripts = {panel_window_script(target->panel.href(), bridge_script())};

  const auto built = app.build_window(std::move(config));
  if (!built) return call.reject(built.error());
  (void)built->set_focus();
  call.resolve(nullptr);
}

}  // namespace selvo

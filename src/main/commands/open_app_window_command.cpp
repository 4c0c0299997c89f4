// selvo_open_app_window: another panel address in a second process of this
// program, which takes the address as its start address.
#include "command_bodies.hpp"
#include "selvo/panel_address.hpp"
#include "selvo/process.hpp"

namespace selvo {

void open_app_window_command(const Settings& settings, const fw::CommandCall& call) {
  const auto url = call.required_string("url");
  if (!url) return call.reject(url.error());

  const auto target = panel_host_target(*url, settings.default_panel_url());
  if (!target) return call.reject(open_app_window_error_text(target.error()));
  const auto program = current_executable_path();
  if (!program) return call.reject(program.error());
  // One argument only, in the parser's normal form.
  if (auto started = spawn_detached({*program, target->address.href()}, ChildOutput::Inherit); !started)
    return call.reject(started.error());
  call.resolve(nullptr);
}

}  // namespace selvo

// selvo_window_ctl: the page acts on its own window. Runs on a runtime
// worker; every window operation is carried to the GUI thread by the handle.
#include "command_bodies.hpp"
#include "selvo/window_rules.hpp"

namespace selvo {

namespace {

fw::Status resize(const fw::Window& window, LogicalSize size) {
  // A fullscreen or maximised window would ignore the new size.
  (void)window.set_fullscreen(false);
  (void)window.unmaximize();
  if (auto sized = window.set_size({size.width, size.height}); !sized) return sized;
  (void)window.center();
  return {};
}

fw::Status run_op(const fw::Window& window, WindowOp op, std::optional<double> width, std::optional<double> height) {
  switch (op) {
    case WindowOp::Size: return resize(window, window_ctl_size(width, height));
    case WindowOp::Close: return window.close();
    case WindowOp::Front:
      (void)window.show();
      return window.set_focus();
    case WindowOp::Framed: return window.set_decorations(true);
    case WindowOp::Frameless: return window.set_decorations(false);
    case WindowOp::Maximize: return window.maximize();
    case WindowOp::Fullscreen: return window.set_fullscreen(true);
  }
  return {};
}

}  // namespace

void window_ctl_command(const fw::CommandCall& call) {
  const auto window = call.window();
  if (!window) return call.reject(window.error());
  const auto op_name = call.required_string("op");
  if (!op_name) return call.reject(op_name.error());
  const auto width = call.optional_number("width");
  if (!width) return call.reject(width.error());
  const auto height = call.optional_number("height");
  if (!height) return call.reject(height.error());

  const auto op = parse_window_op(*op_name);
  if (!op) return call.reject("selvo_window_ctl: unknown op");
  if (auto done = run_op(*window, *op, *width, *height); !done) return call.reject(done.error());
  call.resolve(nullptr);
}

}  // namespace selvo

// window.*: what a page may read about windows and monitors, and the one
// change it may make, the maximise toggle of its own window.
//
// Sizes and positions are answered in physical pixels, {width, height} and
// {x, y}, with the scale factor beside them. The queries read the window
// named by a `label` argument, else the calling window.
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app_core.hpp"
#include "builtin/call_args.hpp"
#include "builtin/granted.hpp"
#include "builtin/registry.hpp"

namespace fw::detail {
namespace {

long physical(double logical, double scale) { return std::lround(logical * scale); }

Json size_json(double width, double height, double scale) {
  return {{"width", physical(width, scale)}, {"height", physical(height, scale)}};
}
Json position_json(double x, double y, double scale) { return {{"x", physical(x, scale)}, {"y", physical(y, scale)}}; }

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"position", position_json(geometry.x, geometry.y, scale)},
          {"size", size_json(geometry.width, geometry.height, scale)},
          {"work_area",
           {{"position", position_json(work.x, work.y, scale)}, {"size", size_json(work.width, work.height, scale)}}},
          {"scale_factor", scale}};
}

// Runs `query` on the GUI thread with the default display.
BuiltinCommand display_query(std::function<Result<Json>(const CommandCall&, GdkDisplay*)> query) {
  return [query](CommandCall call) {
    call.answer(call.app().core()->gui.call<Json>([call, query]() -> Result<Json> {
      GdkDisplay* display = gdk_display_get_default();
      if (!display) return fail(command_error(call, "there is no display"));
      return query(call, display);
    }));
  };
}

// Answers from one snapshot of the target window's state.
BuiltinCommand state_query(std::function<Json(const WindowState&)> answer) {
  return [answer](CommandCall call) {
    auto window = target_window(call);
    if (!window) return call.reject(window.error());
    auto state = window->state();
    if (!state) return call.reject(state.error());
    call.resolve(answer(*state));
  };
}

BuiltinCommand flag_query(bool WindowState::*flag) {
  return state_query([flag](const WindowState& s) { return Json(s.*flag); });
}

void current_monitor(CommandCall call) {
  auto window = target_window(call);
  if (!window) return call.reject(window.error());
  Json monitor = nullptr;
  auto status = window->with_native([&](GtkWindow* w, WebKitWebView*) {
    // An unrealised window is on no monitor yet.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w)))
      monitor = monitor_json(gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(w)), gdk));
  });
  if (!status) return call.reject(status.error());
  call.resolve(std::move(monitor));
}

Result<Json> available_monitors(const CommandCall&, GdkDisplay* display) {
  Json list = Json::array();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return list;
}

Result<Json> primary_monitor(const CommandCall&, GdkDisplay* display) {
  return monitor_json(gdk_display_get_primary_monitor(display));
}

// The point is in physical pixels, like every position answered here.
Result<Json> monitor_from_point(const CommandCall& call, GdkDisplay* display) {
  auto x = required_number(call, "x");
  if (!x) return fail(x.error());
  auto y = required_number(call, "y");
  if (!y) return fail(y.error());
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const double s = gdk_monitor_get_scale_factor(monitor);
    if (*x >= g.x * s && *x < (g.x + g.width) * s && *y >= g.y * s && *y < (g.y + g.height) * s)
      return monitor_json(monitor);
  }
  return Json(nullptr);
}

Result<Json> cursor_position(const CommandCall& call, GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail(command_error(call, "this display has no pointer"));
  double x = 0, y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y));
  const double scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return Json{{"x", x * scale}, {"y", y * scale}};
}

// GTK 3 has no system colour scheme of its own: a dark preference or a
// dark theme variant ("Adwaita-dark") is what makes windows dark.
Result<Json> theme(const CommandCall&, GdkDisplay*) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return Json("light");
  gboolean prefer_dark = FALSE;
  g_autofree char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  std::string lower = name ? name : "";
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return Json(prefer_dark || lower.find("dark") != std::string::npos ? "dark" : "light");
}

void get_all_windows(CommandCall call) {
  Json labels = Json::array();
  for (const auto& window : call.app().windows()) labels.push_back(window.label());
  call.resolve(std::move(labels));
}

// Sent by page code on a double-click of a drag region: only ever the
// caller's own window.
void internal_toggle_maximize(CommandCall call) {
  auto window = call.window();
  if (!window) return call.reject(window.error());
  auto status = window->with_native([](GtkWindow* w, WebKitWebView*) {
    if (!gtk_window_get_resizable(w)) return;  // not maximisable
    if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
    else gtk_window_maximize(w);
  });
  if (!status) return call.reject(status.error());
  call.resolve(nullptr);
}

BuiltinCommand null_answer() {
  return [](CommandCall call) { call.resolve(nullptr); };
}

}  // namespace

void register_window_query_builtins() {
  register_builtin("window.get_all_windows", get_all_windows);
  register_builtin("window.scale_factor", state_query([](const WindowState& s) { return Json(s.scale_factor); }));
  register_builtin("window.title", state_query([](const WindowState& s) { return Json(s.title); }));
  register_builtin("window.inner_size", state_query([](const WindowState& s) {
                     return size_json(s.inner_size.width, s.inner_size.height, s.scale_factor);
                   }));
  register_builtin("window.outer_size", state_query([](const WindowState& s) {
                     return size_json(s.outer_size.width, s.outer_size.height, s.scale_factor);
                   }));
  register_builtin("window.inner_position", state_query([](const WindowState& s) {
                     return position_json(s.inner_position.x, s.inner_position.y, s.scale_factor);
                   }));
  register_builtin("window.outer_position", state_query([](const WindowState& s) {
                     return position_json(s.outer_position.x, s.outer_position.y, s.scale_factor);
                   }));

  static constexpr std::pair<const char*, bool WindowState::*> flags[] = {
      {"window.is_fullscreen", &WindowState::fullscreen},   {"window.is_minimized", &WindowState::minimized},
      {"window.is_maximized", &WindowState::maximized},     {"window.is_focused", &WindowState::focused},
      {"window.is_decorated", &WindowState::decorated},     {"window.is_resizable", &WindowState::resizable},
      {"window.is_maximizable", &WindowState::maximizable}, {"window.is_minimizable", &WindowState::minimizable},
      {"window.is_closable", &WindowState::closable},       {"window.is_visible", &WindowState::visible},
      {"window.is_enabled", &WindowState::enabled},         {"window.is_always_on_top", &WindowState::always_on_top},
  };
  for (const auto& [name, flag] : flags) register_builtin(name, flag_query(flag));

  register_builtin("window.current_monitor", current_monitor);
  register_builtin("window.primary_monitor", display_query(primary_monitor));
  register_builtin("window.available_monitors", display_query(available_monitors));
  register_builtin("window.monitor_from_point", display_query(monitor_from_point));
  register_builtin("window.cursor_position", display_query(cursor_position));
  register_builtin("window.theme", display_query(theme));
  // Mobile platforms' notions; a desktop window has neither.
  register_builtin("window.activity_name", null_answer());
  register_builtin("window.scene_identifier", null_answer());
  register_builtin("window.internal_toggle_maximize", internal_toggle_maximize);
}

}  // namespace fw::detail

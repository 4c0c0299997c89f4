// webview.*: listing webviews, their place in their window, and the web
// inspector toggle. Every window has exactly one webview, labelled as the
// window; a `label` argument names another webview than the caller's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>


#include "builtin/call_args.hpp"
#include "builtin/granted.hpp"
#include "builtin/registry.hpp"

namespace fw::detail {
namespace {

void get_all_webviews(CommandCall call) {
  Json list = Json::array();
  for (const auto& window : call.app().windows())
    list.push_back({{"label", window.label()}, {"window_label", window.label()}});
  call.resolve(std::move(list));
}

// Answers `measure` of the target webview's widget, in physical pixels.
BuiltinCommand widget_query(Json (*measure)(GtkWidget* webview, GtkWidget* window, int scale)) {
  return [measure](CommandCall call) {
    auto window = target_window(call);
    if (!window) return call.reject(window.error());
    Json answer;
    auto status = window->with_native([&](GtkWindow* w, WebKitWebView* v) {
      answer = measure(GTK_WIDGET(v), GTK_WIDGET(w), gtk_widget_get_scale_factor(GTK_WIDGET(v)));
    });
    if (!status) return call.reject(status.error());
    call.resolve(std::move(answer));
  };
}

Json webview_position(GtkWidget* webview, GtkWidget* window, int scale) {
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(webview, window, 0, 0, &x, &y)) x = y = 0;  // not laid out yet
  return {{"x", x * scale}, {"y", y * scale}};
}

Json webview_size(GtkWidget* webview, GtkWidget*, int scale) {
  return {{"width", gtk_widget_get_allocated_width(webview) * scale},
          {"height", gtk_widget_get_allocated_height(webview) * scale}};
}

void internal_toggle_devtools(CommandCall call) {
  auto window = target_window(call);
  if (!window) return call.reject(window.error());
  bool enabled = false;
  auto status = window->with_webview([&](WebKitWebView* v) {
    enabled = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(v));
    if (!enabled) return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(v);
    // The inspector has a view of its own only while it is open.
    if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
  });
  if (!status) return call.reject(status.error());
  if (!enabled) return call.reject(command_error(call, "developer tools are not enabled for this webview"));
  call.resolve(nullptr);
}

}  // namespace

void register_webview_query_builtins() {
  register_builtin("webview.get_all_webviews", get_all_webviews);
  register_builtin("webview.webview_position", widget_query(webview_position));
  register_builtin("webview.webview_size", widget_query(webview_size));
  register_builtin("webview.internal_toggle_devtools", internal_toggle_devtools);
}

}  // namespace fw::detail

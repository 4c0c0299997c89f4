/*
 * Builds a toplevel window with its webview and turns their GTK signals into window events and
 * page events. build_window_now checks the configuration, fills a WindowCore, connects the
 * signals, registers the core with the app and starts the first load last, when everything the
 * page relies on is in place. The signal handlers reach the core through weak pointers and do
 * nothing once it is gone. When the window is destroyed, the handler nulls the native pointers
 * that the Window operations test, then tells the hooks and the app.
 */
#include "window_builder.hpp"

#include <cmath>
#include <cstdio>

#include "app_core.hpp"
#include "channel.hpp"
#include "events.hpp"
#include "local_scheme.hpp"

namespace fw::detail {
namespace {

using WeakWindow = std::weak_ptr<WindowCore>;

// GLib calls this when it drops the connection's closure, which pairs each `new WeakWindow` in
// connect() with one delete.
void free_weak(gpointer data, GClosure*) { delete static_cast<WeakWindow*>(data); }
// The returned shared_ptr keeps the core alive for the length of a handler; it is null when the
// core is gone, so handlers test it first.
std::shared_ptr<WindowCore> core_of(gpointer data) { return static_cast<WeakWindow*>(data)->lock(); }

// G_CALLBACK erases the handler's type, so the compiler cannot check it: its parameters must match
// the signal's own signature, with the data pointer last.
template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler, const std::shared_ptr<WindowCore>& core) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new WeakWindow(core), free_weak, GConnectFlags(0));
}

void on_destroy(GtkWidget*, gpointer data) {
  auto core = core_of(data);
  // GTK may emit "destroy" more than once for a widget; the null window lets the steps below run a
  // single time.
  if (!core || !core->window) return;
  // Cleared before the hooks run, so whatever a hook reaches already sees the window as closed.
  core->window = nullptr;
  core->webview = nullptr;
  core->listened.clear();
  core->fire({.kind = WindowEvent::Kind::Destroyed});
  // Comes last, and the local `core` keeps the object alive even if the app lets go of its
  // reference here.
  if (auto app = core->app.lock()) app->forget_window(core);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto core = core_of(data)) core->fire({.kind = WindowEvent::Kind::Focused, .focused = true});
  // FALSE lets GTK carry on with its own focus handling.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto core = core_of(data)) core->fire({.kind = WindowEvent::Kind::Focused, .focused = false});
  return FALSE;
}

// A new document has no listeners until its page asks again.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Commit is the point where the new document replaces the old one. Clearing earlier would cut
  // off a page that stays up when a load fails before that.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto core = core_of(data)) core->listened.clear();
}

// With the handler on, file drops are taken from the webview and reported
// as the event "fw://drag-drop" with the local paths.
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                           guint, guint time, gpointer data) {
  auto core = core_of(data);
  auto app = core ? core->app.lock() : nullptr;
  if (!app) return;
  g_auto(GStrv) uris = gtk_selection_data_get_uris(selection);
  Json paths = Json::array();
  for (auto** u = uris; u && *u; ++u) {
    g_autofree char* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) paths.push_back(path);
  }
  if (paths.empty()) return;  // not a file drop: the page handles it
  // The webview's built-in handler runs after connected ones, so stopping the emission keeps it
  // from taking the drop as well. The drag must then be finished here; FALSE tells the source not
  // to delete its data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gtk_drag_finish(context, TRUE, FALSE, time);
  deliver_event(*app, "fw://drag-drop", Json{{"paths", paths}}, nullptr);
}

std::string first_address(const WebviewUrl& url) {
  return url.kind == WebviewUrl::Kind::App ? local_url(url.value) : url.value;
}

int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

}  // namespace

void WindowCore::fire(const WindowEvent& event) {
  std::vector<std::function<void(const WindowEvent&)>> copy;
  {
    std::lock_guard lock(hooks_mutex);
    // Hooks run on a copy with the mutex released, so a hook can call on_window_event without
    // deadlocking.
    copy = hooks;
  }
  for (auto& hook : copy) {
    // A standard exception ends only its own hook: the rest still run, and it does not unwind into
    // GTK's C frames.
    try {
      hook(event);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[fw] window event hook failed: %s\n", e.what());
    }
  }
}

std::string window_gone_text(const std::string& label) { return "window `" + label + "` is closed"; }

Result<Window> build_window_now(AppCore& app, WindowConfig config) {
  // All checks come before any GTK object exists, so a refused configuration leaves nothing to
  // undo.
  if (config.label.empty()) return fail("a window needs a label");
  if (app.find_window(config.label)) return fail("a window labelled `" + config.label + "` already exists");
  const std::string address = first_address(config.url);
  if (address.empty()) return fail("window `" + config.label + "`: no address to load");
  if (config.inner_size.width <= 0 || config.inner_size.height <= 0)
    return fail("window `" + config.label + "`: the inner size must be positive");

  auto core = std::make_shared<WindowCore>();
  core->label = config.label;
  // A weak link, so a core that outlives the window does not keep the app alive.
  core->app = app.self;

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  // The channel and the init scripts go into the content manager before the first load, so the
  // first document already has them. Init scripts run in the top frame only, not in subframes.
  install_channel(core, content);
  for (const auto& source : config.init_scripts) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
  }

  // Both properties can be set only during construction, which is why g_object_new is used here.
  auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context.get(),
                                               "user-content-manager", content, nullptr));
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // The container takes over the webview's floating reference, so the core's two raw pointers own
  // nothing and rely on on_destroy to clear them.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  core->window = window;
  core->webview = webview;

  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, pixels(config.inner_size.width), pixels(config.inner_size.height));
  // Set on the webview, not the window, so the minimum applies to the content without the
  // decorations.
  if (config.min_inner_size)
    gtk_widget_set_size_request(GTK_WIDGET(webview), pixels(config.min_inner_size->width),
                                pixels(config.min_inner_size->height));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_focus_on_map(window, config.focused);
  if (config.maximized) gtk_window_maximize(window);

  connect(window, "destroy", on_destroy, core);
  connect(window, "focus-in-event", on_focus_in, core);
  connect(window, "focus-out-event", on_focus_out, core);
  connect(webview, "load-changed", on_load_changed, core);
  if (config.drag_drop_handler) connect(webview, "drag-data-received", on_drag_data_received, core);

  {
    // Released before the show calls below, which can run signal handlers and hooks.
    std::lock_guard lock(app.windows_mutex);
    app.windows.push_back(core);
  }

  // Shown even when the window stays hidden: Window::show shows only the toplevel, which would
  // otherwise appear empty.
  gtk_widget_show(GTK_WIDGET(webview));
  if (config.visible) {
    gtk_widget_show(GTK_WIDGET(window));
    if (config.focused) {
      gtk_widget_grab_focus(GTK_WIDGET(webview));
      gtk_window_present(window);
    }
  }
  // Returns before the page has loaded, so a load failure does not show in the returned Result.
  webkit_web_view_load_uri(webview, address.c_str());
  return Window(core);
}

}  // namespace fw::detail

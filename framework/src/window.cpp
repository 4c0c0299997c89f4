// Window operations through the thread-safe handle.
#include <cmath>

#include "app_core.hpp"

namespace fw {
namespace {

using detail::WindowCore;

// Halves round away from zero, so 800.5 becomes 801. lround has no defined result for infinity or
// NaN, which is why set_size rejects them first.
int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// Runs `fn` with the live native objects on the GUI thread.
template <class T, class F>
Result<T> on_window(const std::shared_ptr<WindowCore>& core, F fn) {
  // Holding the app through a locked weak_ptr keeps it alive for the whole call; once the app is
  // gone the caller gets an error instead.
  auto app = core->app.lock();
  if (!app) return fail(detail::kLoopGone);
  // The closure takes its own share of the core, so the core stays valid on its way to the GUI
  // thread whatever happens to the Window handle.
  return app->gui.call<T>([core, fn = std::move(fn)]() -> Result<T> {
    // This test has to sit inside the closure: on_destroy clears both pointers on the GUI thread,
    // so a test made earlier on the calling thread could be out of date by now.
    if (!core->window || !core->webview) return fail(detail::window_gone_text(core->label));
    return fn(core->window, core->webview);
  });
}

// Adapts callables that return nothing. The `true` is only a filler, because on_window needs some
// value to carry; errors from on_window pass through unchanged.
template <class F>
Status on_window_status(const std::shared_ptr<WindowCore>& core, F fn) {
  auto result = on_window<bool>(core, [fn = std::move(fn)](GtkWindow* w, WebKitWebView* v) -> Result<bool> {
    fn(w, v);
    return true;
  });
  if (!result) return fail(result.error());
  return {};
}

// A window that is not realized has no GdkWindow yet, and every flag then reads as false.
bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & flag);
}

void finish_clear(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the Done that clear_all_browsing_data allocated, so it is freed on both the success
  // and the failure path.
  std::unique_ptr<detail::GuiDispatcher::Done> done(static_cast<detail::GuiDispatcher::Done*>(data));
  g_autoptr(GError) error = nullptr;
  if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) (*done)({});
  else (*done)(fail(std::string("clearing browsing data failed: ") + (error ? error->message : "unknown error")));
}

}  // namespace

Window::Window(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}

// Needs no trip to the GUI thread: build_window_now sets the label before it hands out the first
// Window.
const std::string& Window::label() const { return core_->label; }

Status Window::show() const {
  return on_window_status(core_, [](GtkWindow* w, WebKitWebView*) { gtk_widget_show(GTK_WIDGET(w)); });
}

Status Window::hide() const {
  return on_window_status(core_, [](GtkWindow* w, WebKitWebView*) { gtk_widget_hide(GTK_WIDGET(w)); });
}

Status Window::close() const {
  // Destroying the widget emits "destroy", where on_destroy nulls the core's pointers. A second
  // close() therefore returns the window-is-closed error.
  return on_window_status(core_, [](GtkWindow* w, WebKitWebView*) { gtk_widget_destroy(GTK_WIDGET(w)); });
}

Status Window::set_focus() const {
  return on_window_status(core_, [](GtkWindow* w, WebKitWebView* v) {
    // Presenting raises the toplevel; the grab then puts keyboard focus on the webview inside it,
    // so typing reaches the page.
    gtk_window_present(w);
    gtk_widget_grab_focus(GTK_WIDGET(v));
  });
}

Status Window::maximize() const {
  return on_window_status(core_, [](GtkWindow* w, WebKitWebView*) { gtk_window_maximize(w); });
}

Status Window::unmaximize() const {
  return on_window_status(core_, [](GtkWindow* w, WebKitWebView*) { gtk_window_unmaximize(w); });
}

Status Window::set_fullscreen(bool on) const {
  return on_window_status(core_, [on](GtkWindow* w, WebKitWebView*) {
    // GTK passes this to the window manager as a request, so state() can report the old value
    // until the change has taken effect.
    if (on) gtk_window_fullscreen(w);
    else gtk_window_unfullscreen(w);
  });
}

Status Window::set_decorations(bool on) const {
  return on_window_status(core_, [on](GtkWindow* w, WebKitWebView*) { gtk_window_set_decorated(w, on); });
}

Status Window::center() const {
  return on_window_status(core_, [](GtkWindow* w, WebKitWebView*) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // Three choices in order: the monitor the window is on, the primary one, then the first. The
    // later steps matter because an unrealized window has no GdkWindow and a display may have no
    // primary monitor.
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    // With no monitor at all the window stays where it is, and the call still reports success.
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    // Frame extents include the window manager's borders and title bar, so the visible frame is
    // centred. Before realization only the GTK size is known.
    if (gdk) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      width = frame.width;
      height = frame.height;
    } else {
      gtk_window_get_size(w, &width, &height);
    }
    // A work area at x 0 with width 1920 and a frame 800 wide give x = 560. A frame 2000 wide
    // gives -40, so it overhangs both sides equally.
    gtk_window_move(w, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  });
}

Status Window::set_size(LogicalSize size) const {
  // Written as !(x > 0) so that NaN, which fails every comparison, is refused together with zero
  // and negatives.
  if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
    return fail("window size must be positive");
  return on_window_status(core_, [size](GtkWindow* w, WebKitWebView*) {
    // The default size counts when the window is first shown; the resize acts on one that is
    // already up.
    gtk_window_set_default_size(w, pixels(size.width), pixels(size.height));
    gtk_window_resize(w, pixels(size.width), pixels(size.height));
  });
}

Result<WindowState> Window::state() const {
  return on_window<WindowState>(core_, [label = core_->label](GtkWindow* w, WebKitWebView*) -> Result<WindowState> {
    WindowState s;
    s.label = label;
    const char* title = gtk_window_get_title(w);
    s.title = title ? title : "";
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(w, &width, &height);
    gtk_window_get_position(w, &x, &y);
    s.inner_size = {static_cast<double>(width), static_cast<double>(height)};
    s.inner_position = {static_cast<double>(x), static_cast<double>(y)};
    // The inner values stand in for the outer ones until the window is realized and frame extents
    // can be read.
    s.outer_size = s.inner_size;
    s.outer_position = s.inner_position;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      s.outer_size = {static_cast<double>(frame.width), static_cast<double>(frame.height)};
      s.outer_position = {static_cast<double>(frame.x), static_cast<double>(frame.y)};
    }
    s.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    s.fullscreen = has_state(w, GDK_WINDOW_STATE_FULLSCREEN);
    s.minimized = has_state(w, GDK_WINDOW_STATE_ICONIFIED);
    s.maximized = gtk_window_is_maximized(w);
    s.focused = gtk_window_is_active(w);
    s.decorated = gtk_window_get_decorated(w);
    s.resizable = gtk_window_get_resizable(w);
    // This is the widget's own flag, so a minimized window still reads as visible.
    s.visible = gtk_widget_get_visible(GTK_WIDGET(w));
    // Follows `resizable`: a window with resizing off reports both as false.
    s.maximizable = s.resizable;
    s.closable = gtk_window_get_deletable(w);
    s.enabled = gtk_widget_is_sensitive(GTK_WIDGET(w));
    s.always_on_top = has_state(w, GDK_WINDOW_STATE_ABOVE);
    return s;
  });
}

Result<std::string> Window::url() const {
  return on_window<std::string>(core_, [](GtkWindow*, WebKitWebView* v) -> Result<std::string> {
    // The address is null until the webview has been given one; callers get empty text for that.
    const char* uri = webkit_web_view_get_uri(v);
    return std::string(uri ? uri : "");
  });
}

Status Window::navigate(const std::string& url) const {
  if (url.empty()) return fail("no address to navigate to");
  // This only starts the load. Success means the request was made, and a page that later fails to
  // load is not reported here.
  return on_window_status(core_, [url](GtkWindow*, WebKitWebView* v) { webkit_web_view_load_uri(v, url.c_str()); });
}

Status Window::clear_all_browsing_data() const {
  auto app = core_->app.lock();
  if (!app) return fail(detail::kLoopGone);
  // Clearing finishes later, so this uses run() with a completion callback in place of on_window,
  // whose closure must return its result at once.
  return app->gui.run([core = core_](detail::GuiDispatcher::Done done) {
    if (!core->webview) return done(fail(detail::window_gone_text(core->label)));
    // Webviews made by build_window_now share the app's web context and with it this data manager,
    // so clearing through one window affects the others too.
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(core->webview);
    // The C callback carries only a plain pointer and fires after this lambda has returned, hence
    // the heap copy of `done`, which finish_clear frees. A timespan of 0 means data of any age.
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, finish_clear,
                                      new detail::GuiDispatcher::Done(std::move(done)));
  });
}

Status Window::with_native(std::function<void(GtkWindow*, WebKitWebView*)> fn) const {
  // `fn` runs on the GUI thread with borrowed pointers. They must not be kept, since the widgets
  // can be destroyed at any time after the call.
  return on_window_status(core_, [fn = std::move(fn)](GtkWindow* w, WebKitWebView* v) { fn(w, v); });
}

Status Window::with_webview(std::function<void(WebKitWebView*)> fn) const {
  return on_window_status(core_, [fn = std::move(fn)](GtkWindow*, WebKitWebView* v) { fn(v); });
}

void Window::on_window_event(std::function<void(const WindowEvent&)> hook) const {
  // fire() copies the list under this same mutex, so hooks may be added from any thread; one added
  // while an event is being delivered first sees the next event.
  std::lock_guard lock(core_->hooks_mutex);
  core_->hooks.push_back(std::move(hook));
}

}  // namespace fw

#pragma once
// Windows with one webview each, found by label.
//
// `Window` is a handle that may be used from any thread: called on the GUI
// thread an operation runs at once; called elsewhere it is carried to the GUI
// thread and the caller waits for the answer. Once the window, its webview or
// the event loop is gone every operation fails promptly with an error text.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fw/result.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace fw {

struct LogicalSize {
  double width = 0, height = 0;
};
struct LogicalPosition {
  double x = 0, y = 0;
};

// Where a window's webview starts: an external address, or a page of the
// local front end by its asset path ("index.html").
struct WebviewUrl {
  enum class Kind { External, App } kind = Kind::External;
  std::string value;
  static WebviewUrl external(std::string url) { return {Kind::External, std::move(url)}; }
  static WebviewUrl app(std::string path) { return {Kind::App, std::move(path)}; }
};

struct WindowConfig {
  std::string label;
  WebviewUrl url;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  bool resizable = true;
  bool drag_drop_handler = true;  // off: drops reach the page as web drag and drop
  // Added after the framework's own scripts; each runs in the top frame
  // only, before any script of every document the webview loads.
  std::vector<std::string> init_scripts;
};

struct WindowEvent {
  enum class Kind { Focused, Destroyed } kind;
  bool focused = false;  // for Kind::Focused: gained (true) or lost (false)
};

// A snapshot of a window's state, read in one trip to the GUI thread.
struct WindowState {
  std::string label;
  std::string title;
  LogicalSize inner_size, outer_size;
  LogicalPosition inner_position, outer_position;
  double scale_factor = 1;
  bool fullscreen = false, minimized = false, maximized = false, focused = false;
  bool decorated = true, resizable = true, visible = false;
  bool maximizable = true, minimizable = true, closable = true, enabled = true, always_on_top = false;
};

namespace detail {
struct WindowCore;
}

class Window {
 public:
  explicit Window(std::shared_ptr<detail::WindowCore> core);

  const std::string& label() const;

  Status show() const;
  Status hide() const;
  Status close() const;
  Status set_focus() const;
  Status maximize() const;
  Status unmaximize() const;
  Status set_fullscreen(bool on) const;
  Status set_decorations(bool on) const;
  Status center() const;
  Status set_size(LogicalSize size) const;
  Result<WindowState> state() const;

  // The webview's current address (empty text when it has none).
  Result<std::string> url() const;
  Status navigate(const std::string& url) const;
  // Clears every kind of website data the webview's data manager holds.
  Status clear_all_browsing_data() const;

  // Runs `fn` once on the GUI thread with the native objects. From another
  // thread the call waits until `fn` has run.
  Status with_native(std::function<void(GtkWindow*, WebKitWebView*)> fn) const;
  Status with_webview(std::function<void(WebKitWebView*)> fn) const;

  // Hooks called on the GUI thread for focus changes and destruction.
  void on_window_event(std::function<void(const WindowEvent&)> hook) const;

  std::shared_ptr<detail::WindowCore> core() const { return core_; }

 private:
  std::shared_ptr<detail::WindowCore> core_;
};

}  // namespace fw

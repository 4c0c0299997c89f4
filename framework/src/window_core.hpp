#pragma once
// What the framework keeps for one window and its sole webview.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fw/window.hpp"
#include "page_origin.hpp"

namespace fw::detail {

struct AppCore;

struct WindowCore {
  std::string label;
  std::weak_ptr<AppCore> app;

  // GUI thread only. Both become null when the window is destroyed; every
  // operation checks them first.
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;

  // Events this webview's page listens to (name -> listener ids), GUI
  // thread only. A new document starts with none.
  std::map<std::string, std::set<std::uint64_t>> listened;

  // The origin of the webview's address, for the channel; GUI thread only.
  PageOriginCache page_origin;

  std::mutex hooks_mutex;
  std::vector<std::function<void(const WindowEvent&)>> hooks;

  void fire(const WindowEvent& event);
};

// Text of a request to a window that is gone.
std::string window_gone_text(const std::string& label);

}  // namespace fw::detail

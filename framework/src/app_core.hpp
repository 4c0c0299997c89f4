#pragma once
// State of one running application, shared by every handle.
#include <webkit2/webkit2.h>

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "fw/app.hpp"
#include "gobject_ref.hpp"
#include "gui_dispatch.hpp"
#include "window_core.hpp"

namespace fw::detail {

struct AppCore {
  Context context;
  CommandHandler handler;
  std::unique_ptr<Runtime> runtime;
  GuiDispatcher gui;

  // GUI thread only.
  GObjectRef<WebKitWebContext> web_context;
  GMainLoop* loop = nullptr;
  int exit_code = 0;
  bool exiting = false;

  mutable std::mutex windows_mutex;
  std::vector<std::shared_ptr<WindowCore>> windows;

  mutable std::mutex state_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;

  std::weak_ptr<AppCore> self;

  std::shared_ptr<WindowCore> find_window(std::string_view label) const;
  // GUI thread: ends the loop with `code`, closing every window.
  void request_exit(int code);
  // GUI thread: a window was destroyed; the last one ends the loop.
  void forget_window(const std::shared_ptr<WindowCore>& window);
};

}  // namespace fw::detail

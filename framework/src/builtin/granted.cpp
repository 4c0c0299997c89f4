/*
 * Calls each area's registration function in turn; an area left out here has its commands
 * unregistered by this route.
 */
#include "builtin/granted.hpp"

namespace fw::detail {

void register_granted_builtins() {
  register_app_info_builtins();
  register_path_builtins();
  register_image_builtins();
  register_resource_builtins();
  register_window_query_builtins();
  register_webview_query_builtins();
  register_unsupported_builtins();
}

}  // namespace fw::detail

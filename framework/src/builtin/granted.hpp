#pragma once
// The framework's commands beyond events that an application may grant to
// its pages, one registration per area.
namespace fw::detail {

void register_granted_builtins();

void register_app_info_builtins();
void register_path_builtins();
void register_image_builtins();
void register_resource_builtins();
void register_window_query_builtins();
void register_webview_query_builtins();
void register_unsupported_builtins();

}  // namespace fw::detail

#pragma once
// The main window's webview hooks: media capture on, and a permission filter
// that lets only pages on the panel's host use location and camera or
// microphone. No prompt is ever shown.
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace selvo {

// Turns on WebRTC and media streams in the webview's settings.
void enable_media_settings(WebKitWebView* webview);

// Whether the page at `page_uri` (nullptr: the webview has no address) is on
// `captured_host`: both hosts as the URL parser serialises them, compared
// byte for byte. Scheme, port and path play no part. Anything that cannot be
// established (no address, no parse, no host, no captured host) is false.
bool is_on_captured_host(const char* page_uri, const std::optional<std::string>& captured_host);

// Connects the filter to "permission-request" before the default handler;
// the webview keeps its own copy of `captured_host` until it is finalised.
void connect_permission_filter(WebKitWebView* webview, std::optional<std::string> captured_host);

// The signal handler: allows geolocation and user-media requests on the
// captured host, denies everything else, and always reports the request as
// handled. `captured_host` is the std::optional<std::string> the filter owns.
gboolean handle_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request, gpointer captured_host);

// Destroy notification of the connection: frees the captured host.
void drop_permission_filter(gpointer captured_host, GClosure* closure);

}  // namespace selvo

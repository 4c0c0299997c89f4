#include "selvo/permission_policy.hpp"

#include "fw/url.hpp"

namespace selvo {

using CapturedHost = std::optional<std::string>;

void enable_media_settings(WebKitWebView* webview) {
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  if (!settings) return;
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

bool is_on_captured_host(const char* page_uri, const CapturedHost& captured_host) {
  if (!page_uri) return false;
  auto page = fw::url::parse(page_uri);
  if (!page || !page->host()) return false;
  if (!captured_host) return false;
  return *page->host() == *captured_host;
}

void connect_permission_filter(WebKitWebView* webview, CapturedHost captured_host) {
  g_signal_connect_data(webview, "permission-request", G_CALLBACK(handle_permission_request),
                        new CapturedHost(std::move(captured_host)), drop_permission_filter, GConnectFlags(0));
}

gboolean handle_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request, gpointer captured_host) {
  // Decided from the address at the moment of the request, never remembered.
  const bool on_host = is_on_captured_host(webkit_web_view_get_uri(webview), *static_cast<CapturedHost*>(captured_host));
  const bool wanted_kind =
      WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request) || WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request);
  if (on_host && wanted_kind) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return TRUE;
}

void drop_permission_filter(gpointer captured_host, GClosure*) { delete static_cast<CapturedHost*>(captured_host); }

}  // namespace selvo

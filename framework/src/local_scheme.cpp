#include "local_scheme.hpp"

#include <libsoup/soup.h>

#include "app_core.hpp"
#include "fw/url.hpp"
#include "page_origin.hpp"

namespace fw::detail {

std::string local_url(std::string_view asset_path) {
  while (!asset_path.empty() && asset_path.front() == '/') asset_path.remove_prefix(1);
  return std::string(kLocalOrigin) + "/" + std::string(asset_path);
}

bool is_local_url(std::string_view url) { return page_origin(url) == kLocalOrigin; }

namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
             std::string_view mime, const std::optional<std::string>& csp) {
  const auto size = static_cast<gint64>(body.size());
  // The string moves to the heap so that GBytes can use its data without a copy; the free function
  // deletes it when the last reference goes, which may be after this function returns.
  auto* owned = new std::string(std::move(body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                        [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  const std::string content_type(mime);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  soup_message_headers_set_content_length(headers, size);
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  if (csp) soup_message_headers_replace(headers, "Content-Security-Policy", csp->c_str());
  // The response takes over the headers.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto app = static_cast<std::weak_ptr<AppCore>*>(data)->lock();
  if (!app) {
    respond(request, 404, "Not Found", "not found", "text/plain", std::nullopt);
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto parsed = fw::url::parse(uri ? uri : "");
  // Assets are named by their decoded paths.
  g_autofree char* path =
      parsed && parsed->host() == "localhost" ? g_uri_unescape_string(parsed->path().c_str(), nullptr) : nullptr;
  // A null path covers an address that does not parse, another host, and a bad escape such as %zz
  // or %00. A good one is decoded: /my%20page.html looks up "/my page.html".
  if (!path) {
    respond(request, 404, "Not Found", "not found", "text/plain", std::nullopt);
    return;
  }
  // Exact lookup: "/" is not "/index.html".
  auto asset = app->context.assets.find(path);
  auto body = asset ? app->context.assets.read(path) : std::nullopt;
  if (!asset || !body) {
    respond(request, 404, "Not Found", "not found", "text/plain", std::nullopt);
    return;
  }
  respond(request, 200, "OK", std::move(*body), asset->mime_type, app->context.csp);
}

void free_weak_app(gpointer data) { delete static_cast<std::weak_ptr<AppCore>*>(data); }

}  // namespace

void register_local_scheme(WebKitWebContext* context, AppCore& app) {
  // The reference is weak because WebKit keeps this data with the context; a shared one would hold
  // the app alive.
  webkit_web_context_register_uri_scheme(context, kLocalScheme, serve, new std::weak_ptr<AppCore>(app.self),
                                         free_weak_app);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalScheme);
}

}  // namespace fw::detail

#pragma once
// The local front end: pages served from the context's embedded assets
// under a scheme of the framework's own.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace fw::detail {

struct AppCore;

inline constexpr const char* kLocalScheme = "deskweb";
inline constexpr const char* kLocalOrigin = "deskweb://localhost";

// "index.html" or "/index.html" -> "deskweb://localhost/index.html"
std::string local_url(std::string_view asset_path);
// True for an address the framework serves itself.
bool is_local_url(std::string_view url);

// Registers the scheme on `context` (GUI thread, once per web context).
void register_local_scheme(WebKitWebContext* context, AppCore& app);

}  // namespace fw::detail

#pragma once
// The shell's one capability: which windows and page origins may call the
// granted commands. Only its resolved form, the access table, is used at run
// time; the command list is resolved when the program is built.
#include <array>
#include <string>
#include <string_view>

#include "selvo/settings.hpp"

namespace selvo::capability {

inline constexpr std::string_view window_globs[] = {"main", "selvo-gorran-*", "private-*"};
// Pages of the local front end are granted as well as the remote ones.
inline constexpr bool local = true;
// The framework's part of the grant; every "allow-" permission of the shell's
// own manifest is granted besides.
inline constexpr std::string_view framework_permissions[] = {"core:default"};

// The remote URL patterns, in grant order.
inline std::array<std::string, 3> remote_urls(const Settings& settings) {
  return {settings.app_host_origin, settings.sibling_site_origin, settings.maker_subdomain_origin};
}

}  // namespace selvo::capability

// menu.* and tray.*: this shell has no native menus and no tray icon. The
// commands still exist, so a page that is granted them learns why nothing
// happens instead of getting "not found".
#include "builtin/call_args.hpp"
#include "builtin/granted.hpp"
#include "builtin/registry.hpp"
#include "fw/permissions.hpp"

namespace fw::detail {

void register_unsupported_builtins() {
  static constexpr std::pair<std::string_view, std::string_view> areas[] = {
      {"menu", "menus are not provided by this shell"},
      {"tray", "the tray icon is not provided by this shell"},
  };
  // The catalogue is the one list of each area's commands.
  for (const auto& manifest : framework_manifests()) {
    for (const auto& [key, reason] : areas) {
      if (manifest.key != key) continue;
      for (const auto& permission : manifest.permissions)
        for (const auto command : permission.allow)
          register_builtin(std::string(command),
                           [reason](CommandCall call) { call.reject(command_error(call, reason)); });
    }
  }
}
}  // namespace fw::detail

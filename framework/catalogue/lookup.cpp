/*
 * Finds permissions and sets by binary search, which relies on both tables being sorted by
 * identifier. The returned pointers refer to the manifest's own data, and null means no match.
 */
#include <algorithm>

#include "fw/permissions.hpp"

namespace fw {

const Permission* PermissionManifest::find_permission(std::string_view identifier) const {
  auto it = std::ranges::lower_bound(permissions, identifier, {}, &Permission::identifier);
  return it != permissions.end() && it->identifier == identifier ? &*it : nullptr;
}

const PermissionSet* PermissionManifest::find_set(std::string_view identifier) const {
  // The default set is stored apart from the sorted sets, so the search below would not see it.
  if (default_set && identifier == default_set->identifier) return &*default_set;
  auto it = std::ranges::lower_bound(sets, identifier, {}, &PermissionSet::identifier);
  return it != sets.end() && it->identifier == identifier ? &*it : nullptr;
}

}  // namespace fw

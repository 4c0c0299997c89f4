/*
 * Expands permission references into the commands they allow and deny. Resolver::add looks up a
 * manifest and then a permission or set, calling itself for each set member, while two ordered
 * sets shared by all calls gather the names. A command may end up in both lists; no precedence is
 * decided here.
 */
#include <algorithm>
#include <set>

#include "fw/permissions.hpp"

namespace fw {
namespace {

class Resolver {
 public:
  explicit Resolver(std::span<const PermissionManifest* const> manifests) : manifests_(manifests) {}

  std::expected<void, std::string> add(std::string_view reference, std::string_view context_key, int depth) {
    // Sets of the catalogue nest two deep; a much deeper chain is a cycle.
    if (depth > 16) return std::unexpected("permission sets nest too deep at \"" + std::string(reference) + "\"");
    // A reference without a colon belongs to the manifest it was found in; "a:b" switches to
    // manifest "a" and identifier "b".
    std::string_view key = context_key, identifier = reference;
    if (auto colon = reference.find(':'); colon != std::string_view::npos) {
      key = reference.substr(0, colon);
      identifier = reference.substr(colon + 1);
    }
    const PermissionManifest* manifest = find_manifest(key);
    if (!manifest) return std::unexpected("unknown permission manifest \"" + std::string(key) + "\"");
    // Permissions are tried before sets, so a permission hides a set of the same name.
    if (const Permission* p = manifest->find_permission(identifier)) {
      allowed_.insert(p->allow.begin(), p->allow.end());
      denied_.insert(p->deny.begin(), p->deny.end());
      return {};
    }
    if (const PermissionSet* set = manifest->find_set(identifier)) {
      // Members resolve against this set's manifest, not the one the caller started from.
      for (std::string_view member : set->permissions)
        if (auto r = add(member, manifest->key, depth + 1); !r) return r;
      return {};
    }
    return std::unexpected("unknown permission \"" + std::string(reference) + "\"");
  }

  ResolvedPermissions result() const {
    return {{allowed_.begin(), allowed_.end()}, {denied_.begin(), denied_.end()}};
  }

 private:
  const PermissionManifest* find_manifest(std::string_view key) const {
    for (const PermissionManifest* m : manifests_)
      if (m->key == key) return m;
    return nullptr;
  }

  std::span<const PermissionManifest* const> manifests_;
  // The ordered sets drop repeats and give result() its sorted lists.
  std::set<std::string, std::less<>> allowed_, denied_;
};

}  // namespace

std::expected<ResolvedPermissions, std::string> resolve_permissions(
    std::span<const PermissionManifest* const> manifests, std::span<const std::string_view> references) {
  Resolver resolver(manifests);
  // Top-level bare references belong to the application's manifest. The first error ends the work,
  // and whatever was gathered is discarded with the resolver.
  for (std::string_view reference : references)
    if (auto r = resolver.add(reference, app_manifest_key, 0); !r) return std::unexpected(r.error());
  return resolver.result();
}

}  // namespace fw

#pragma once
// Permission records: what a capability may name, and the framework's own
// catalogue of them. All of it is constant data generated when the program is
// built; the records only point into static storage.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct PermissionScope {
  std::optional<std::span<const std::string_view>> allow = {};
  std::optional<std::span<const std::string_view>> deny = {};
};

struct Permission {
  std::string_view identifier = {};               // unique within its manifest
  std::span<const std::string_view> allow = {};   // command names admitted
  std::span<const std::string_view> deny = {};    // command names refused
  std::optional<std::string_view> description = {};
  std::optional<PermissionScope> scope = {};
  std::optional<std::span<const std::string_view>> platforms = {};  // absent: every platform
  std::optional<std::uint32_t> version = {};
};

struct PermissionSet {
  std::string_view identifier = {};
  std::string_view description = {};
  std::span<const std::string_view> permissions = {};  // identifiers, in order; "key:id" names another manifest's
};

struct PermissionManifest {
  std::string_view key = {};
  std::optional<PermissionSet> default_set = {};
  std::span<const Permission> permissions = {};  // sorted by identifier
  std::span<const PermissionSet> sets = {};      // sorted by identifier

  const Permission* find_permission(std::string_view identifier) const;
  const PermissionSet* find_set(std::string_view identifier) const;  // "default" included
};

// The manifest key under which an application keeps its own commands; sorts
// before every framework key.
inline constexpr std::string_view app_manifest_key = "__app__";

// The framework's ten manifests, sorted by key: "core" (only a default set of
// the nine area default sets) and one per area ("app", "event", ...).
std::span<const PermissionManifest> framework_manifests();

// Commands that a list of permission references admits and refuses, each
// sorted in byte order without repeats. A reference is "key:identifier" or a
// bare identifier of the application's own manifest; an identifier names a
// permission or a set ("default" is the default set), and sets expand
// recursively.
struct ResolvedPermissions {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};
std::expected<ResolvedPermissions, std::string> resolve_permissions(
    std::span<const PermissionManifest* const> manifests, std::span<const std::string_view> references);

}  // namespace fw

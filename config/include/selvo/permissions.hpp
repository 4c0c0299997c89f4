#pragma once
// The permission catalogue the shell is built with and the commands its
// capability grants, both generated when the program is built.
#include <span>
#include <string_view>
#include <vector>

#include "fw/permissions.hpp"

namespace selvo {

// The shell's own manifest (key fw::app_manifest_key): "allow-" and "deny-"
// for each of its commands.
const fw::PermissionManifest& own_manifest();

// Every manifest, sorted by key: the shell's own first, then the framework's.
std::vector<const fw::PermissionManifest*> permission_manifests();

// Command names the capability admits and refuses, in byte order.
std::span<const std::string_view> granted_commands();
std::span<const std::string_view> denied_commands();

}  // namespace selvo

#include <cstdio>
#include <cstdlib>

#include "generated.hpp"
#include "selvo/permissions.hpp"

namespace selvo {

const fw::PermissionManifest& own_manifest() {
  // The command list holds exactly one manifest; the build fails otherwise.
  return generated::own_manifests().front();
}

std::vector<const fw::PermissionManifest*> permission_manifests() {
  std::vector<const fw::PermissionManifest*> all{&own_manifest()};
  for (const fw::PermissionManifest& m : fw::framework_manifests()) all.push_back(&m);
  return all;
}

}  // namespace selvo

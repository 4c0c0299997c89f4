/*
 * Finds assets by a linear scan, where the first of equal paths wins, and decompresses them anew
 * on every read.
 */
#include "fw/assets.hpp"

namespace fw {

std::optional<EmbeddedAsset> EmbeddedAssets::find(std::string_view path) const {
  for (const auto& asset : assets_)
    if (asset.path == path) return asset;
  return std::nullopt;
}

std::optional<std::string> EmbeddedAssets::read(std::string_view path) const {
  auto asset = find(path);
  if (!asset) return std::nullopt;
  return brotli_decompress(asset->brotli);
}

}  // namespace fw

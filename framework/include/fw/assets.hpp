#pragma once
// The local front end: a read-only table of brotli-compressed assets compiled
// into the program, looked up by exact path ("/index.html").
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct EmbeddedAsset {
  std::string_view path;                  // exact lookup key, begins with "/"
  std::span<const std::uint8_t> brotli;   // stored (compressed) bytes
  std::string_view mime_type;             // e.g. "text/html"
};

class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  explicit EmbeddedAssets(std::vector<EmbeddedAsset> assets) : assets_(std::move(assets)) {}

  // Stored bytes of the asset at exactly `path`, or nothing.
  std::optional<EmbeddedAsset> find(std::string_view path) const;
  // The asset decompressed, or nothing when absent or damaged.
  std::optional<std::string> read(std::string_view path) const;
  const std::vector<EmbeddedAsset>& all() const { return assets_; }

 private:
  std::vector<EmbeddedAsset> assets_;
};

// Brotli decoding of a whole buffer; nothing on damaged input.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data);

}  // namespace fw

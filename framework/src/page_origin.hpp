#pragma once
// The origin of a page address, as the page's own location.origin spells it.
#include <string>
#include <string_view>

namespace fw::detail {

// How an opaque origin is spelled.
inline constexpr std::string_view kOpaqueOrigin = "null";

// Read with the WHATWG URL parser, the rules WebKit loads pages by, so every
// address a page can have (a bare '%' in its query or fragment, capitals,
// an explicit default port) gives that page's origin. Opaque origins and
// addresses that do not parse are "null".
std::string page_origin(std::string_view address);

// page_origin of the address last asked about, kept while the address text
// stays the same: a page calls many times from one address.
class PageOriginCache {
 public:
  const std::string& origin_of(std::string_view address) {
    if (!known_ || address != address_) {
      origin_ = page_origin(address);
      address_ = std::string(address);
      known_ = true;
    }
    return origin_;
  }

 private:
  bool known_ = false;
  std::string address_;
  std::string origin_;
};

}  // namespace fw::detail

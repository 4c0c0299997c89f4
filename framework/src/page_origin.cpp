#include "page_origin.hpp"

#include "fw/url.hpp"
#include "local_scheme.hpp"

namespace fw::detail {

std::string page_origin(std::string_view address) {
  const auto url = fw::url::parse(address);
  if (!url) return std::string(kOpaqueOrigin);
  // The URL Standard gives schemes it does not know opaque origins, but
  // WebKit gives pages of our registered scheme a tuple origin like http's.
  if (url->scheme() == kLocalScheme && url->host() && !url->host()->empty()) {
    std::string origin = url->scheme() + "://" + *url->host();
    if (url->port()) origin += ":" + std::to_string(*url->port());
    return origin;
  }
  return url->origin();
}

}  // namespace fw::detail

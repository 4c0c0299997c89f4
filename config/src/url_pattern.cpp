#include "selvo/url_pattern.hpp"

namespace selvo {

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return std::unexpected("URL pattern \"" + std::string(text) + "\": " + std::string(why));
  };
  constexpr std::string_view scheme = "https://";
  if (!text.starts_with(scheme)) return fail("scheme must be https");
  std::string_view authority = text.substr(scheme.size());
  // Only a host and a port: no user, path, query or fragment.
  if (authority.find_first_of("/\\?#@") != std::string_view::npos) return fail("only a host and a port may follow the scheme");

  UrlPattern pattern;
  pattern.text_ = std::string(text);
  if (authority.starts_with("*.")) {
    pattern.any_subdomain_ = true;
    authority.remove_prefix(2);
  }
  if (authority.find('*') != std::string_view::npos) return fail("'*' may stand only as the first label");

  // The host as the URL parser normalises it, so it compares with page addresses.
  const auto parsed = fw::url::parse(std::string(scheme) + std::string(authority) + "/");
  if (!parsed || !parsed->host() || parsed->host()->empty()) return fail("not a valid host");
  pattern.host_ = *parsed->host();
  pattern.port_ = parsed->port();
  return pattern;
}

bool UrlPattern::matches(const fw::url::Url& address) const {
  if (address.scheme() != "https" || !address.host() || address.port() != port_) return false;
  const std::string& host = *address.host();
  if (!any_subdomain_) return host == host_;
  // "*." + domain: any run before the dot, dots included; the bare domain has no dot.
  return host.size() > host_.size() && host.ends_with(host_) && host[host.size() - host_.size() - 1] == '.';
}

}  // namespace selvo

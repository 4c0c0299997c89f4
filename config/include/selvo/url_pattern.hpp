#pragma once
// Page-origin patterns of the form "https://HOST[:PORT]" or
// "https://*.DOMAIN[:PORT]". They match an https address on that host (or on
// any host under DOMAIN) and on that port (without one: only the default
// port), whatever its user, password, path, query and fragment.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "fw/url.hpp"

namespace selvo {

class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> compile(std::string_view text);

  bool matches(const fw::url::Url& address) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string host_;                 // normalised; the domain when `any_subdomain_`
  bool any_subdomain_ = false;
  std::optional<std::uint16_t> port_;
};

}  // namespace selvo

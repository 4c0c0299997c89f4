/*
 * Builds the address that carries a sign-in ticket to the app host together with the page to open
 * next. sanitize_next reduces an address to its path, query and fragment; session_url
 * percent-encodes both values, so an "&" or "=" inside them cannot split a parameter. session_url
 * does not call sanitize_next, so a caller that wants the reduced form applies it first.
 */
#include "signin/handoff.hpp"

#include "signin/text.hpp"

namespace signin {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string pct_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0f]);
    }
  }
  return out;
}

std::string sanitize_next(std::string_view address) {
  std::string_view rest = trim_white_space(address);
  if (const size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  const size_t start = rest.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  rest.remove_prefix(start);

  // Leading slashes beyond one would make a network-path reference to another host.
  while (rest.size() >= 2 && rest.starts_with("//")) rest.remove_prefix(1);
  std::string result;
  if (!rest.starts_with('/')) result.push_back('/');
  result.append(rest);
  return result;
}

std::string session_url(std::string_view app_host_origin, std::string_view ticket, std::string_view next) {
  std::string url(app_host_origin);
  url.append("/api/sso/session?ticket=").append(pct_encode(ticket)).append("&next=").append(pct_encode(next));
  return url;
}

}  // namespace signin

// Host parsing: IPv6 literals, opaque hosts, domains (UTS #46 via ICU) and IPv4.
#include <memory>

#include <unicode/uidna.h>

#include "internal.hpp"

namespace fw::url::detail {
namespace {

constexpr bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// '%' is banned because parse_host has already decoded once: "%2541" arrives as "%41" and is
// refused, not decoded again.
constexpr bool is_forbidden_domain(unsigned char c) {
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

struct IdnaCloser {
  void operator()(UIDNA* p) const { uidna_close(p); }
};

// Initialization of the static runs once, even with several threads arriving together. If ICU
// fails to open, the null is kept and domain_to_ascii refuses each host that needs IDNA.
const UIDNA* uts46() {
  // Nontransitional, CheckBidi and CheckJoiners on; STD3 rules and DNS length
  // checks off. One instance serves every thread: ICU's UIDNA is immutable.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode err = U_ZERO_ERROR;
    UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE,
                               &err);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(err) ? p : nullptr);
  }();
  return idna.get();
}

// Errors that ICU reports but the URL rules do not count: CheckHyphens and
// VerifyDnsLength are off.
constexpr std::uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                            UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                            UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Decides whether ICU is needed: a byte outside ASCII, or a label that starts with "xn--" in any
// case. "app.example" takes the cheap path; "a.xn--b" does not, because the prefix follows a dot.
bool needs_idna(std::string_view domain) {
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return true;
    // A label in punycode must be checked and may decode to something invalid.
    if ((i == 0 || domain[i - 1] == '.') && domain.size() - i >= 4 && equals_ignore_case(domain.substr(i, 4), "xn--"))
      return true;
  }
  return false;
}

// Opaque hosts keep their case and are not percent-decoded; control and non-ASCII bytes are
// encoded. Empty input gives an empty host, not a failure.
std::optional<std::string> opaque_host(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_forbidden_host(c)) return std::nullopt;
    append_encoded(out, c, EncodeSet::C0Control);
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (!needs_idna(domain)) {
    // ASCII without punycode labels maps to itself, lower-cased.
    out.resize(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) out[i] = to_lower(domain[i]);
  } else {
    const UIDNA* idna = uts46();
    if (!idna) return std::nullopt;
    // A first guess at the size. If it is too small, ICU reports the length it needs and the loop
    // runs once more with exactly that.
    out.resize(domain.size() * 2 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Reset on each attempt, since ICU functions do nothing when handed an error code that
      // already signals failure.
      UErrorCode err = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t len = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                 out.data(), static_cast<int32_t>(out.size()), &info, &err);
      if (err == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        out.resize(static_cast<std::size_t>(len));
        continue;
      }
      // Invalid labels show up in info.errors while `err` still reads as success, so both must be
      // tested.
      if (U_FAILURE(err) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
      // Cuts off the unused tail. Its zero bytes would otherwise be found by the
      // forbidden-character check below and fail the host.
      out.resize(static_cast<std::size_t>(len));
      break;
    }
  }
  // Input that is not empty can still end up here: a lone soft hyphen is mapped to nothing.
  if (out.empty()) return std::nullopt;
  for (char c : out)
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  return out;
}

std::optional<std::string> parse_host(std::string_view in, bool is_opaque) {
  // Tested before `is_opaque`, so "[::1]" is read as IPv6 for both kinds of host.
  if (!in.empty() && in.front() == '[') {
    if (in.size() < 2 || in.back() != ']') return std::nullopt;
    const auto addr = parse_ipv6(in.substr(1, in.size() - 2));
    if (!addr) return std::nullopt;
    std::string out;
    serialize_ipv6(out, *addr);
    return out;
  }
  if (is_opaque) return opaque_host(in);
  // Declared outside the `if` because `in` is made to view it and is read afterwards.
  std::string decoded;
  if (in.find('%') != std::string_view::npos) {
    decoded = percent_decode(in);
    in = decoded;
  }
  auto ascii = domain_to_ascii(in);
  if (!ascii) return std::nullopt;
  if (ends_in_number(*ascii)) {
    const auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::nullopt;
    std::string out;
    serialize_ipv4(out, *v4);
    return out;
  }
  return ascii;
}

}  // namespace fw::url::detail

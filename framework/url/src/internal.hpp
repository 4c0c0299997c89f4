#pragma once
// Helpers shared by the parser's pieces; not part of the public interface.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw::url::detail {

// ---- characters ----
constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr int hex_value(int c) {
  return is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}
constexpr char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
bool equals_ignore_case(std::string_view a, std::string_view b);

// ---- percent-encoding ----
// Each set includes the ones before it, except FormUrlencoded which adds to Component.
enum class EncodeSet : std::uint8_t {
  C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, FormUrlencoded,
};
bool in_encode_set(EncodeSet set, unsigned char c);
void append_encoded(std::string& out, unsigned char c, EncodeSet set);
void append_encoded(std::string& out, std::string_view in, EncodeSet set);
std::string percent_decode(std::string_view in);
// Replaces each ill-formed UTF-8 sequence with U+FFFD, as a UTF-8 decoder does.
void replace_invalid_utf8(std::string& s);

// ---- scheme facts ----
// The default port of a special scheme, or -1; `special` tells the rest.
struct SchemeInfo {
  bool special = false;
  int default_port = -1;
};
SchemeInfo scheme_info(std::string_view scheme);

// ---- hosts ----
bool ends_in_number(std::string_view domain);
// nullopt on failure; otherwise the 32-bit address.
std::optional<std::uint32_t> parse_ipv4(std::string_view in);
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in);
void serialize_ipv4(std::string& out, std::uint32_t addr);
void serialize_ipv6(std::string& out, const std::array<std::uint16_t, 8>& addr);
std::optional<std::string> domain_to_ascii(std::string_view domain);
// The host parser: returns the serialised host or nullopt on failure.
std::optional<std::string> parse_host(std::string_view in, bool is_opaque);
}  // namespace fw::url::detail

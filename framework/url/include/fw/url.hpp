#pragma once
// A URL parser and serialiser following the WHATWG URL Standard.
//
//   auto u = fw::url::parse(" HTTPS://App.Example:443/a/../b?q#f ");
//   u->scheme() == "https"; u->host() == "app.example"; u->href() == "https://app.example/b?q#f"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::url {

class Url {
 public:
  const std::string& scheme() const { return scheme_; }      // lower case, no ':'
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The serialised host: lower-cased ASCII domain, dotted IPv4, bracketed
  // IPv6, an opaque host, or the empty text; nothing when the URL has none.
  const std::optional<std::string>& host() const { return host_; }
  const std::optional<std::uint16_t>& port() const { return port_; }  // default port removed
  std::string path() const;                                   // serialised path
  const std::optional<std::string>& query() const { return query_; }      // without '?'
  const std::optional<std::string>& fragment() const { return fragment_; }  // without '#'
  bool is_special() const;
  bool has_opaque_path() const { return opaque_path_; }

  std::string href() const;    // the URL serialiser
  std::string origin() const;  // ASCII serialisation of the origin; "null" when opaque

  // Sets `name` to `value` in the query the way URLSearchParams.set does:
  // the first pair named `name` gets the value, later ones are removed, or the
  // pair is appended; the query is re-serialised as application/x-www-form-urlencoded.
  void set_query_param(std::string_view name, std::string_view value);

 private:
  friend class Parser;
  std::string scheme_, username_, password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  // The serialised path: "/seg/seg" for a list of segments (one '/' before
  // each), or the text itself when opaque. One string keeps parsing cheap.
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_, fragment_;
};

// The basic URL parser; nothing on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace fw::url

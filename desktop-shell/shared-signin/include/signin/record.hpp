#pragma once

// The shared sign-in record and its JSON forms. Kept free of std::expected so
// the reader can be built by every compiler the fuzz targets use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

struct SharedRecord {
  uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  int64_t updated_at = 0;

  bool operator==(const SharedRecord&) const = default;
};

// Every byte one of A-Z a-z 0-9 + - . / = _ ~ (true for an empty text).
bool is_token_charset(std::string_view text);

// 1 to 64 bytes of A-Z a-z 0-9 _ -.
bool is_valid_user_id(std::string_view text);

// 16 to 4096 bytes passing is_token_charset.
bool is_valid_refresh_token(std::string_view text);

// Wall-clock milliseconds since the Unix epoch; 0 before the epoch.
int64_t now_ms();

// A record stamped with now_ms, or none when either text breaks its rule.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token);

// Compact JSON, keys v, user_id, refresh_token, updated_at in that order.
std::string serialize_shared_record(const SharedRecord& record);

// Reads an object or a 3-4 element array form and checks the record; any
// malformed, foreign or invalid text gives none.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace signin

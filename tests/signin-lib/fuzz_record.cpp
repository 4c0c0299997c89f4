// The record reader must accept only records that pass every check and that
// it reads back identically once written.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "signin/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = signin::parse_shared_record(text);
  if (!record) return 0;
  if (record->v != 1 || !signin::is_valid_user_id(record->user_id) ||
      !signin::is_valid_refresh_token(record->refresh_token)) {
    std::abort();
  }
  if (signin::parse_shared_record(signin::serialize_shared_record(*record)) != record) std::abort();
  return 0;
}

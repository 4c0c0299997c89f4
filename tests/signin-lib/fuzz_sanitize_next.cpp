// Whatever the address, the result is a path on the same origin.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "signin/handoff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view address(reinterpret_cast<const char*>(data), size);
  const std::string next = signin::sanitize_next(address);
  if (!next.starts_with('/') || next.starts_with("//")) std::abort();
  if (next.size() > address.size() + 1) std::abort();
  return 0;
}

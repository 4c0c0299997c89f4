// libFuzzer target: the parser never crashes, its output reads back to
// itself, and resolving against a parsed URL gives stable results.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fw/url.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A serialised URL is ASCII and parses back to the same text.
void check_stable(const fw::url::Url& u) {
  const std::string href = u.href();
  for (unsigned char c : href) check(c >= 0x20 && c < 0x7F);
  const auto again = fw::url::parse(href);
  check(again.has_value());
  check(again->href() == href);
  const auto self = fw::url::parse(href, &*again);
  check(self.has_value());
  check(self->href() == href);
  (void)u.origin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto base = fw::url::parse("https://user:pw@app.selvo.example:8443/a/b/c?q=1#f");

  if (const auto u = fw::url::parse(input)) {
    check_stable(*u);
    if (const auto rel = fw::url::parse(input, &*u)) check_stable(*rel);
    auto with_param = *u;
    with_param.set_query_param(input.substr(0, size / 2), input.substr(size / 2));
    check_stable(with_param);
  }
  if (const auto rel = fw::url::parse(input, &*base)) check_stable(*rel);
  return 0;
}

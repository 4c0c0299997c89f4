// Whether a page counts as being on the panel's host: the parser's serialised
// hosts, compared byte for byte; nothing else of the address counts.
#include <gtest/gtest.h>

#include "selvo/permission_policy.hpp"

namespace {

struct Case {
  const char* page;  // nullptr: the webview has no address
  std::optional<std::string> captured;
  bool on_host;
};

TEST(CapturedHost, OnlyTheSameSerialisedHostCounts) {
  const Case cases[] = {
      {"https://app.selvo.example/app/tarnis?standalone=1", "app.selvo.example", true},
      {"http://app.selvo.example:8080/other#x", "app.selvo.example", true},  // scheme, port, path are free
      {"wss://APP.Selvo.Example./", "app.selvo.example", false},             // a trailing dot is another host
      {"HTTPS://APP.SELVO.EXAMPLE/", "app.selvo.example", true},             // the parser lower-cases
      {"https://app.selvo.example/app/tarnis?discount=50%#%", "app.selvo.example", true},  // a bare '%' too
      {"https://127.0.0.1:8443/", "127.0.0.1", true},
      {"https://0x7f.0.0.1/", "127.0.0.1", true},  // the same IPv4 address, serialised
      {"https://localhost/", "127.0.0.1", false},
      {"https://evil-app.selvo.example/", "app.selvo.example", false},
      {"https://x.app.selvo.example/", "app.selvo.example", false},
      {"https://www.selvo.example/", "app.selvo.example", false},
      {"https://app.selvo.example.evil/", "app.selvo.example", false},
      {"https://app.selvo.example/", std::nullopt, false},  // no captured host
      {nullptr, "app.selvo.example", false},                // no address
      {"about:blank", "app.selvo.example", false},          // no host
      {"file:///tmp/page.html", "app.selvo.example", false},  // an empty host
      {"https://exa mple/", "exa mple", false},             // does not parse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page ? c.page : "(no address)");
    EXPECT_EQ(selvo::is_on_captured_host(c.page, c.captured), c.on_host);
  }
}

}  // namespace

// Which caller counts as the panel's own page.
#include <gtest/gtest.h>

#include "selvo/panel_page.hpp"

namespace {

// One caller, given as window label and page address, with the verdict expected for it.
struct Case {
  const char* label;
  const char* url;
  bool panel;
};

// Label and address must both fit. The label is compared exactly, so "Main" and "main " fail,
// while an upper-case scheme or host passes. A trailing dot survives normalising:
// "APP.Selvo.Example./" yields "app.selvo.example.", which differs from the configured host by one
// byte.
TEST(PanelPage, LabelSchemeAndHostDecide) {
  const auto settings = selvo::Settings::for_hosts("app.selvo.example", "www.selvo.example", "selvo.example");
  const Case cases[] = {
      {"main", "https://app.selvo.example/app/tarnis?standalone=1&sv=1.0.0.2", true},
      // Port, path, query, fragment and user information are not compared.
      {"main", "https://app.selvo.example:8443/other/path?x#y", true},
      {"main", "https://user:pw@app.selvo.example/", true},
      {"main", "https://app.selvo.example/app/tarnis?discount=50%#%", true},  // a bare '%' is no reason to refuse
      // The parser normalises the host before the byte comparison.
      {"main", "https://APP.Selvo.Example./", false},
      {"main", "HTTPS://APP.SELVO.EXAMPLE/x", true},
      {"main", "http://app.selvo.example/app/tarnis", false},
      {"main", "wss://app.selvo.example/", false},
      {"main", "https://www.selvo.example/", false},
      {"main", "https://app.selvo.example.evil.test/", false},
      {"main", "https://evil.test/?app.selvo.example", false},
      {"main", "", false},
      {"main", "not an address", false},
      {"main", "about:blank", false},
      {"Main", "https://app.selvo.example/", false},
      {"main ", "https://app.selvo.example/", false},
      {"selvo-game", "https://app.selvo.example/", false},
      {"", "https://app.selvo.example/", false},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed label and address
  // identify the failing row.
  for (const auto& c : cases)
    EXPECT_EQ(selvo::is_panel_address(settings, c.label, c.url), c.panel) << c.label << " " << c.url;
}

// The configured port is ignored too: 8443 in the settings still admits 9999. Names are not
// resolved, so localhost is refused although it usually means the same machine.
TEST(PanelPage, IpLiteralHostWithPort) {
  const auto settings = selvo::Settings::for_hosts("127.0.0.1:8443", "www.selvo.example", "selvo.example");
  EXPECT_TRUE(selvo::is_panel_address(settings, "main", "https://127.0.0.1:9999/"));
  EXPECT_FALSE(selvo::is_panel_address(settings, "main", "https://localhost:8443/"));
}

// Both sides hold the same malformed host, so comparing raw text, or treating two failed parses as
// equal, would wrongly admit the caller.
TEST(PanelPage, UnparsablePanelAddressAdmitsNobody) {
  const auto settings = selvo::Settings{"https://exa mple", "", "", ""};
  EXPECT_FALSE(selvo::is_panel_address(settings, "main", "https://exa mple/"));
}

}  // namespace

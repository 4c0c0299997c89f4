#pragma once
// The platform settings the shell is built with. The build defines them once
// (CMake cache variables SELVO_APP_HOST, SELVO_SIBLING_HOST, SELVO_MAKER_DOMAIN);
// tests construct their own, for example with a local TLS server as the
// application host.
#include <string>

namespace selvo {

struct Settings {
  std::string app_host_origin;          // "https://" + application host, no trailing slash
  std::string sibling_site_origin;      // "https://" + sibling site host
  std::string maker_subdomain_origin;   // "https://*." + maker domain
  std::string maker_domain;             // e.g. "selvo.example"
  // Test configurations only: a PEM certificate trusted for the application
  // host, by the web context and by the sign-in client. Empty in the product,
  // which keeps the system's trust and full verification.
  std::string test_certificate_file = {};

  // The fixed address of the wrapped panel.
  std::string default_panel_url() const { return app_host_origin + "/app/tarnis?standalone=1&sv=1.0.0.2"; }

  // Settings for an application host (and maker domain) of one's own choosing.
  static Settings for_hosts(const std::string& app_host, const std::string& sibling_host,
                            const std::string& maker_domain) {
    return {"https://" + app_host, "https://" + sibling_host, "https://*." + maker_domain, maker_domain, {}};
  }
};

// The settings this program was built with.
const Settings& build_settings();

}  // namespace selvo

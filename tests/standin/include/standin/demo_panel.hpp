#pragma once

// The stand-in platform's panel page for the local demo and the end-to-end
// tests: a small page at /app/tarnis that shows whether its request carried
// the session cookie and drives the shell's bridge and commands from buttons.
// It reports what happened with POST /demo/report (recorded by the server).

#include <string>
#include <vector>

#include "standin/server.hpp"

namespace standin {

struct DemoPanel {
  // Steps the page runs by itself, in order, once it is shown signed in:
  // the names of its buttons ("ping", "speak", "stop", "open-window",
  // "resize", "maximize", "update", "signin-state", "sign-out"). Empty for a
  // page that waits for clicks.
  std::vector<std::string> autorun;
};

// Where the demo's stand-in installer leaves its note that it ran: the file
// "selvo-demo-installer.ran" in the installer's TMPDIR (else /tmp).
inline constexpr const char* kDemoInstallerNote = "selvo-demo-installer.ran";

// Serves the panel page (GET /app/tarnis, any query) and the stand-in
// installer (GET /demo/installer) from `server`, replacing its page handler.
void serve_demo_panel(Server& server, DemoPanel panel = {});

// The page as served for a request with or without the session cookie.
std::string render_demo_panel(const DemoPanel& panel, bool signed_in);

// Whether a Cookie header value holds the stand-in's session cookie.
bool has_session_cookie(const std::string& cookie_header);

}  // namespace standin

/*
 * Builds the one shared world that the in-window command tests run against: a TLS page server, a
 * plain HTTP server with the same page, and an application whose window opens on the panel
 * address. run_tests_in_app fills that world in order: ports first, then the settings and
 * addresses derived from them, then the application handle during setup. Scenarios read it back
 * through world() and main_window().
 */
#include "page_world.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "selvo/dispatch_command.hpp"
#include "selvo/update_slot.hpp"
#include "support/app_harness.hpp"
#include "support/tls_server.hpp"

namespace cmdtest {

namespace {

World g_world;

// A page that says which address it was loaded from, so tests can tell
// navigations apart.
constexpr const char* kPage = "<!doctype html><meta charset=utf-8><title>page</title><body>panel test page</body>";

// A frame page that sends the top page to the address in its query `to`.
constexpr const char* kMoverPage = "<script>top.location.href = new URLSearchParams(location.search).get('to');</script>";

}  // namespace

World& world() { return g_world; }

std::string World::page(const std::string& path) const { return "https://localhost:" + std::to_string(port) + path; }

// Polls by running a script in the page. No answer or malformed JSON counts as "not yet", so a
// page caught in the middle of a navigation leads to another try.
bool wait_page_ready(const fw::Window& window, const std::string& url_prefix) {
  return wait_until([&] {
    auto state = run_js(window,
                        "return JSON.stringify({ready: document.readyState, api: typeof window.__DESKWEB__, "
                        "url: location.href});");
    if (!state) return false;
    auto json = fw::Json::parse(*state, nullptr, false);
    if (!json.is_object() || json["api"] != "object" || json["ready"] != "complete") return false;
    // An empty prefix matches every address, which gives the default argument its meaning of any
    // page.
    return json["url"].get<std::string>().starts_with(url_prefix);
  });
}

// Dereferences the stored handle, so it must not be called before the setup callback has filled
// g_world.app.
std::optional<fw::Window> main_window() { return g_world.app->get_window("main"); }

int run_tests_in_app(int argc, char** argv, const std::string& default_filter) {
  testing::InitGoogleTest(&argc, argv);
  // "*" is gtest's own default, so an explicit filter of "*" is replaced as well.
  if (GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, default_filter);

  // A page whose query names "sandboxed" comes with the header by which a
  // site hosts untrusted content: its document gets an opaque origin.
  support::TlsServer server;
  server.http().Get(".*", [](const httplib::Request& request, httplib::Response& response) {
    if (request.has_param("sandboxed")) response.set_header("Content-Security-Policy", "sandbox allow-scripts");
    response.set_content(request.path == "/mover" ? kMoverPage : kPage, "text/html; charset=utf-8");
  });
  server.start();
  g_world.port = server.port();
  const std::string& pem = server.certificate_pem();
  httplib::Server plain;
  plain.Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kPage, "text/html; charset=utf-8");
  });
  // Binding before the thread starts makes the port known here, without waiting for the serving
  // loop.
  g_world.http_port = plain.bind_to_any_port("127.0.0.1");
  std::thread serving_plain([&] { plain.listen_after_bind(); });
  if (!g_world.path_for_app.empty()) setenv("PATH", g_world.path_for_app.c_str(), 1);

  // The app host includes the port, so this has to follow server.start(): port 40123 gives
  // "localhost:40123".
  g_world.settings = selvo::Settings::for_hosts("localhost:" + std::to_string(g_world.port), "www.selvo.example",
                                                "selvo.example");
  g_world.panel_url = g_world.settings.default_panel_url();
  g_world.other_host_url = "https://127.0.0.1:" + std::to_string(g_world.port) + "/app/tarnis";
  g_world.mover_url = "https://127.0.0.1:" + std::to_string(g_world.port) + "/mover";

  fw::Context context;
  context.identifier = "org.selvo.commands-test";
  context.access = [](const fw::AccessRequest&) { return true; };

  const int code = support::run_all_tests_in_app(
      std::move(context), selvo::make_command_handler(g_world.settings),
      [&](fw::AppHandle& app) -> fw::Status {
        // Stored first because the readiness check below reaches the window through this handle.
        g_world.app = std::make_shared<fw::AppHandle>(app);
        app.manage(std::make_shared<selvo::UpdateSlot>());
        // Scenarios load pages under both host spellings, so the certificate is registered for
        // each; a failure ends setup before the window is built.
        for (const char* host : {"localhost", "127.0.0.1"})
          if (auto trusted = app.allow_tls_certificate_for_host(pem, host); !trusted) return trusted;
        fw::WindowConfig config;
        config.label = "main";
        config.url = fw::WebviewUrl::external(g_world.panel_url);
        config.title = "main";
        if (auto built = app.build_window(config); !built) return fw::fail(built.error());
        return {};
      },
      [] {
        auto window = main_window();
        return window && wait_page_ready(*window, g_world.panel_url);
      });
  // Stopping makes listen_after_bind return; without it the join would wait forever, and
  // destroying an unjoined thread would terminate the process.
  plain.stop();
  serving_plain.join();
  return code;
}

}  // namespace cmdtest

// Runs the platform stand-in until interrupted:
//   selvo-standin [--port N] [--cert-dir DIR] [--log]
// It serves the sign-in endpoints and the demo panel page. With --log it
// prints one line per request (method and path only: queries and bodies
// carry tickets and tokens) and one line per page report.
#include <signal.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

#include "standin/demo_panel.hpp"
#include "standin/server.hpp"

namespace {

std::string describe(const standin::Received& request) {
  if (request.path == "/demo/report") {
    const auto report = nlohmann::json::parse(request.body, nullptr, false);
    if (!report.is_object()) return "page report (unreadable)";
    const auto text = [&](const char* key) {
      return report.contains(key) && report[key].is_string() ? report[key].get<std::string>() : std::string("?");
    };
    const bool ok = report.value("ok", false) == true;
    const bool signed_in = report.value("signedIn", false) == true;
    return "page: " + text("event") + (ok ? " ok" : " failed") + (signed_in ? ", signed in" : ", not signed in");
  }
  std::string line = request.method + " " + request.path;
  if (request.path == "/app/tarnis")
    line += standin::has_session_cookie(request.header("Cookie").value_or("")) ? ", session cookie" : ", no cookie";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  standin::Options options{.cert_dir = "standin-cert", .port = 0};
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--cert-dir" && i + 1 < argc) {
      options.cert_dir = argv[++i];
    } else if (arg == "--log") {
      log = true;
    } else {
      std::fprintf(stderr, "usage: selvo-standin [--port N] [--cert-dir DIR] [--log]\n");
      return 64;
    }
  }

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before the server's threads exist

  try {
    standin::Server server(options);
    standin::serve_demo_panel(server);
    static std::mutex output;
    if (log) {
      server.set_observer([](const standin::Received& request) {
        std::lock_guard lock(output);
        std::printf("%s\n", describe(request).c_str());
        std::fflush(stdout);
      });
    }
    {
      std::lock_guard lock(output);
      std::printf("%s\n", server.origin().c_str());
      std::printf("certificate: %s\n", server.ca_file().c_str());
      std::fflush(stdout);
    }
    int received = 0;
    sigwait(&stop_signals, &received);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}

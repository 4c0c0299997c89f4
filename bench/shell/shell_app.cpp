// The shell as shipped, except that the platform's application host is a
// local TLS page server: SELVO_BENCH_HOST ("127.0.0.1:<port>") names it and
// SELVO_BENCH_CERT is its certificate, trusted for that host only.
#include <cstdio>
#include <cstdlib>

#include "selvo/program_entry.hpp"
#include "selvo/settings.hpp"

int main(int argc, char** argv) {
  const char* host = std::getenv("SELVO_BENCH_HOST");
  const char* certificate = std::getenv("SELVO_BENCH_CERT");
  if (host == nullptr || certificate == nullptr) {
    std::fprintf(stderr, "bench_shell_app: SELVO_BENCH_HOST and SELVO_BENCH_CERT must be set\n");
    return 64;
  }
  selvo::Settings settings = selvo::build_settings();
  settings.app_host_origin = std::string("https://") + host;
  settings.test_certificate_file = certificate;
  selvo::run_program(selvo::command_line(argc, argv), settings);
}

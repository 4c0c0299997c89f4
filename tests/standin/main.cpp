// Runs the sign-in stand-in until interrupted:
//   selvo-standin [--port N] [--cert-dir DIR]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "standin/server.hpp"

int main(int argc, char** argv) {
  standin::Options options{.cert_dir = "standin-cert", .port = 0};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--cert-dir" && i + 1 < argc) {
      options.cert_dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: selvo-standin [--port N] [--cert-dir DIR]\n");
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
    std::printf("%s\n", server.origin().c_str());
    std::printf("certificate: %s\n", server.ca_file().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop_signals, &received);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}

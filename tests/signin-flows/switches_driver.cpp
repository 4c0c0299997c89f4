// The program's first step on its own: the sign-in switches, with the
// platform at SELVO_TEST_ORIGIN trusted through SELVO_TEST_CA. Exits 3 when
// no switch applies (where the program would go on to open its window).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "selvo/signin_app.hpp"

int main(int argc, char** argv) {
  const char* origin = std::getenv("SELVO_TEST_ORIGIN");
  const char* ca = std::getenv("SELVO_TEST_CA");
  if (origin == nullptr || ca == nullptr) return 64;
  selvo::Settings settings;
  settings.app_host_origin = origin;
  selvo::signin_app::set_test_client_options({.ca_file = std::string(ca)});

  const std::vector<std::string> args(argv, argv + argc);
  selvo::signin_app::handle_signin_switches(args, settings);
  std::puts("no switch");
  return 3;
}

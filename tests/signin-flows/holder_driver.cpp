// A sign-in operation that freezes itself while it holds the device lock:
//
//   signin_holder_driver start | mint <access> | share <ticket>
//
// runs the start-up, or the mint or share job, against the platform at
// SELVO_TEST_ORIGIN (trusted through SELVO_TEST_CA), and stops the whole
// process with SIGSTOP right before its SELVO_TEST_STOP_AT-th use of the
// secret store, as a suspended machine or a debugger would stop it. Prints
// the start's address or the job's answer on standard output; the sign-in
// line goes to standard error as usual.
#include <libsecret/secret.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "context.hpp"
#include "jobs.hpp"
#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"

namespace {

int g_stop_at = 0;
int g_calls = 0;

}  // namespace

// The linker routes the library's openings of the secret store here (-Wl,--wrap).
extern "C" SecretService* __real_secret_service_get_sync(SecretServiceFlags flags, GCancellable* cancellable,
                                                         GError** error);
extern "C" SecretService* __wrap_secret_service_get_sync(SecretServiceFlags flags, GCancellable* cancellable,
                                                         GError** error) {
  if (++g_calls == g_stop_at) std::raise(SIGSTOP);
  return __real_secret_service_get_sync(flags, cancellable, error);
}

int main(int argc, char** argv) {
  const char* origin = std::getenv("SELVO_TEST_ORIGIN");
  const char* ca = std::getenv("SELVO_TEST_CA");
  const char* stop_at = std::getenv("SELVO_TEST_STOP_AT");
  if (origin == nullptr || ca == nullptr || stop_at == nullptr || argc < 2) return 64;
  g_stop_at = std::atoi(stop_at);
  selvo::Settings settings;
  settings.app_host_origin = origin;
  selvo::signin_app::set_test_client_options({.ca_file = std::string(ca)});

  namespace app = selvo::signin_app;
  const std::string operation = argv[1];
  if (operation == "start") {
    std::puts(app::start_shared_signin(settings, std::string(origin) + "/app/tarnis").c_str());
    return 0;
  }
  if (argc != 3 || (operation != "mint" && operation != "share")) return 64;
  const auto context = app::make_context(settings, signin::signin_dir());
  const auto answer =
      operation == "mint" ? app::mint_shared_record(context, argv[2]) : app::adopt_shared_record(context, argv[2]);
  std::puts(answer ? (*answer ? "true" : "false") : answer.error().c_str());
  return 0;
}

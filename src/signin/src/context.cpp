/*
 * Keeps one process-wide set of HTTPS options behind a mutex, builds sign-in contexts from it and
 * writes the diagnostic lines. A context uses the options as they stand when it is built, so
 * set_test_client_options has to run before the first one.
 */
#include "context.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"
#include "signin/vault.hpp"

namespace selvo::signin_app {

namespace {

std::mutex g_options_mutex;
signin::ClientOptions g_options;

}  // namespace

void set_test_client_options(signin::ClientOptions options) {
  std::lock_guard lock(g_options_mutex);
  g_options = std::move(options);
}

// Returns a copy, so callers use the options without holding the lock.
signin::ClientOptions client_options() {
  std::lock_guard lock(g_options_mutex);
  return g_options;
}

signin::SharedSignin make_context(const Settings& settings, std::filesystem::path dir) {
  return signin::SharedSignin{.vault_ids = signin::default_vault_ids(),
                              .dir = std::move(dir),
                              .lock_wait = signin::shared_lock_wait,
                              .client = signin::signin_http_client(settings.app_host_origin, client_options())};
}

signin::SharedSignin make_context(const Settings& settings) {
  return signin::shared_signin(settings.app_host_origin, client_options());
}

void log_line(std::string_view text) {
  std::string line = "[selvo-signin] ";
  line.append(text);
  line.push_back('\n');
  // A short write resumes at the first unsent byte and an interrupted one is retried; after
  // another failure the rest of the line is dropped.
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

}  // namespace selvo::signin_app

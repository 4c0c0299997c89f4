/*
 * Bundles the default vault ids, sign-in folder, lock wait and an HTTP client built from the
 * caller's origin and options.
 */
#include "signin/shared_signin.hpp"

#include "signin/dir.hpp"

namespace signin {

SharedSignin shared_signin(std::string app_host_origin, ClientOptions options) {
  return SharedSignin{.vault_ids = default_vault_ids(),
                      .dir = signin_dir(),
                      .lock_wait = shared_lock_wait,
                      .client = signin_http_client(std::move(app_host_origin), std::move(options))};
}

}  // namespace signin

#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "signin/http.hpp"
#include "signin/vault.hpp"

namespace signin {

// The context of one shared sign-in operation, built afresh by each caller.
struct SharedSignin {
  VaultIds vault_ids;
  std::filesystem::path dir;
  std::chrono::milliseconds lock_wait;
  SigninHttpClient client;
};

inline constexpr std::chrono::milliseconds shared_lock_wait{3000};

SharedSignin shared_signin(std::string app_host_origin, ClientOptions options = {});

}  // namespace signin

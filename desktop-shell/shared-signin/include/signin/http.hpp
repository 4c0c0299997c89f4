#pragma once

// The HTTPS client of the platform's sign-in endpoints.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "signin/errors.hpp"

namespace signin {

struct ClientOptions {
  // Trust exactly this CA bundle instead of the system's; verification stays on.
  std::optional<std::string> ca_file;
};

// A reply whose status and headers arrived in time. Bodies are held up to
// 1 MiB; a larger one is never complete.
struct Reply {
  long status = 0;
  std::string body;
  // False when the body could not be read in full within its time limit.
  bool body_complete = false;
};

struct ClientSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

class SigninHttpClient {
 public:
  SigninHttpClient(std::string app_host_origin, ClientOptions options);

  const std::string& app_host_origin() const { return origin_; }

  // POSTs `body` as compact JSON with sorted keys to the origin plus `path`.
  // A bearer token, when given, goes into the Authorization header and
  // nowhere else. Failing to send, or no headers within the limit: Unavailable.
  std::expected<Reply, NetError> post_json(std::string_view path, const nlohmann::json& body,
                                           std::optional<std::string_view> bearer = std::nullopt) const;

  // POSTs like post_json, but never reads the reply body: returns the status
  // as soon as the headers have arrived.
  std::expected<long, NetError> post_json_unread(std::string_view path, const nlohmann::json& body) const;

 private:
  std::expected<Reply, NetError> send(std::string_view path, const nlohmann::json& body,
                                      std::optional<std::string_view> bearer, bool read_body) const;
  std::string origin_;
  ClientOptions options_;
};

SigninHttpClient signin_http_client(std::string app_host_origin, ClientOptions options = {});

// 401/403 Refused, other non-2xx Unavailable, unreadable or non-JSON body BadReply.
std::expected<nlohmann::json, NetError> read_json_reply(Reply&& reply);

std::expected<std::string, NetError> mint_ticket(const SigninHttpClient& client, std::string_view access_token);

std::expected<ClientSession, NetError> redeem_ticket(const SigninHttpClient& client, std::string_view ticket);

}  // namespace signin

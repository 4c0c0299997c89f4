#include "signin/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace signin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "SelvoDesktop-Signin/0.1.0";
constexpr long kConnectTimeoutMs = 4000;
constexpr auto kHeadersTimeout = std::chrono::seconds(8);
constexpr auto kBodyTimeout = std::chrono::seconds(8);
constexpr long kFallbackTimeoutS = 30;
// No real reply comes near these; a larger body, or more header lines
// (trailers after a chunked body included), is a bad reply, never held.
constexpr size_t kMaxReplyBody = size_t{1} << 20;
constexpr size_t kMaxReplyHeaders = size_t{256} << 10;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

[[noreturn]] void fatal(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::_Exit(1);
}

Easy new_easy() {
  Easy handle(curl_easy_init());
  if (!handle) fatal("Client::new()");
  return handle;
}

// One transfer: the headers limit runs from the start, the body limit from
// the moment the final headers are complete.
struct Transfer {
  CURL* handle = nullptr;
  bool read_body = true;
  bool own_limits = true;  // false: the library's defaults bound the transfer
  Clock::time_point started = Clock::now();
  Clock::time_point headers_at{};
  bool headers_done = false;
  bool stopped_after_headers = false;
  bool too_large = false;
  size_t header_bytes = 0;  // every header line, interim replies' and trailers too
  long status = 0;
  std::string body;

  Clock::time_point deadline() const {
    return headers_done ? headers_at + kBodyTimeout : started + kHeadersTimeout;
  }
};

void end_headers(Transfer& transfer, long status) {
  transfer.status = status;
  transfer.headers_done = true;
  transfer.headers_at = Clock::now();
}

// Sees the status line, every header line and, after a chunked body, every
// trailer line.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (length > kMaxReplyHeaders - transfer->header_bytes) {
    // With its status known, so that a refusal still reads as one.
    if (!transfer->headers_done) end_headers(*transfer, status);
    transfer->too_large = true;
    return 0;
  }
  transfer->header_bytes += length;
  const std::string_view line(data, length);
  if (transfer->headers_done || (line != "\r\n" && line != "\n")) return length;

  if (status < 200) return length;  // an interim 1xx reply; the real one follows
  end_headers(*transfer, status);
  if (status > 299 || !transfer->read_body) {
    // The body of a failed status, or of a reply nobody reads, is never read.
    transfer->stopped_after_headers = true;
    return 0;
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced > static_cast<curl_off_t>(kMaxReplyBody)) {
    transfer->too_large = true;
    return 0;
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (length > kMaxReplyBody - transfer->body.size()) {
    transfer->too_large = true;
    return 0;
  }
  transfer->body.append(data, length);
  return length;
}

// A header value cannot hold control bytes other than tab, nor DEL.
bool is_header_safe(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

// Our settings for every request; false when the library refuses one.
bool apply_client_settings(CURL* handle, const ClientOptions& options) {
  bool ok = curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  if (options.ca_file) ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file->c_str()) == CURLE_OK;
  return ok;
}

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

// Runs the transfer to its end and stops it the moment its current limit
// passes: the wait for the network wakes at that limit, not at some later
// tick. True when the transfer ended in success.
bool perform(CURL* handle, Transfer& transfer) {
  Multi multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return false;
  std::optional<CURLcode> result;
  while (!result) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (result || running == 0) break;

    auto wait = std::chrono::milliseconds(1000);
    if (transfer.own_limits) {
      const auto left = transfer.deadline() - Clock::now();
      if (left <= Clock::duration::zero()) break;
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) break;
  }
  curl_multi_remove_handle(multi.get(), handle);
  return result == CURLE_OK;
}

}  // namespace

SigninHttpClient::SigninHttpClient(std::string app_host_origin, ClientOptions options)
    : origin_(std::move(app_host_origin)), options_(std::move(options)) {
  init_curl_once();
  new_easy();  // stops the program when the library cannot make a handle at all
}

SigninHttpClient signin_http_client(std::string app_host_origin, ClientOptions options) {
  return SigninHttpClient(std::move(app_host_origin), std::move(options));
}

std::expected<Reply, NetError> SigninHttpClient::post_json(std::string_view path, const nlohmann::json& body,
                                                           std::optional<std::string_view> bearer) const {
  return send(path, body, bearer, true);
}

std::expected<long, NetError> SigninHttpClient::post_json_unread(std::string_view path,
                                                                 const nlohmann::json& body) const {
  auto reply = send(path, body, std::nullopt, false);
  if (!reply) return std::unexpected(reply.error());
  return reply->status;
}

std::expected<Reply, NetError> SigninHttpClient::send(std::string_view path, const nlohmann::json& body,
                                                      std::optional<std::string_view> bearer, bool read_body) const {
  if (bearer && !is_header_safe(*bearer)) return std::unexpected(NetError::Unavailable);
  std::string payload;
  try {
    payload = body.dump();  // compact; object keys come out in ascending byte order
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(NetError::Unavailable);
  }

  Easy handle = new_easy();
  Transfer transfer;
  transfer.handle = handle.get();
  transfer.read_body = read_body;
  if (!apply_client_settings(handle.get(), options_)) {
    // The library's defaults, bounded as a whole by the library itself.
    curl_easy_reset(handle.get());
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, kFallbackTimeoutS);
    transfer.own_limits = false;
  }

  Slist headers;
  const auto add_header = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return false;
    headers.release();
    headers.reset(grown);
    return true;
  };
  // "Expect:" keeps curl from waiting on a 100-continue for larger bodies.
  if (!add_header("Content-Type: application/json") || !add_header("Expect:")) {
    return std::unexpected(NetError::Unavailable);
  }
  if (bearer && !add_header("Authorization: Bearer " + std::string(*bearer))) {
    return std::unexpected(NetError::Unavailable);
  }

  const std::string url = origin_ + std::string(path);
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, payload.data());
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl_easy_setopt(handle.get(), CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle.get(), CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &transfer);

  // curl's own error texts are dropped: they may quote the request.
  const bool finished = perform(handle.get(), transfer);
  if (!transfer.headers_done) return std::unexpected(NetError::Unavailable);
  const bool complete = finished && !transfer.stopped_after_headers && !transfer.too_large;
  return Reply{.status = transfer.status,
               .body = complete ? std::move(transfer.body) : std::string(),
               .body_complete = complete};
}

std::expected<nlohmann::json, NetError> read_json_reply(Reply&& reply) {
  if (reply.status == 401 || reply.status == 403) return std::unexpected(NetError::Refused);
  if (reply.status < 200 || reply.status > 299) return std::unexpected(NetError::Unavailable);
  if (!reply.body_complete) return std::unexpected(NetError::BadReply);
  // The JSON reader takes a NUL byte for the end of the text; JSON has none.
  if (reply.body.find('\0') != std::string::npos) return std::unexpected(NetError::BadReply);
  nlohmann::json value = nlohmann::json::parse(std::move(reply.body), nullptr, false);
  if (value.is_discarded()) return std::unexpected(NetError::BadReply);
  return value;
}

namespace {

const nlohmann::json* member(const nlohmann::json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

const std::string* string_member(const nlohmann::json& value, const char* name) {
  const nlohmann::json* found = member(value, name);
  return found != nullptr && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::expected<std::string, NetError> mint_ticket(const SigninHttpClient& client, std::string_view access_token) {
  auto reply = client.post_json("/api/sso/ticket", nlohmann::json{{"panel", "pexa-desktop"}}, access_token);
  if (!reply) return std::unexpected(reply.error());
  auto value = read_json_reply(std::move(*reply));
  if (!value) return std::unexpected(value.error());
  const std::string* ticket = string_member(*value, "ticket");
  if (ticket == nullptr || ticket->size() < 16) return std::unexpected(NetError::BadReply);
  return *ticket;
}

std::expected<ClientSession, NetError> redeem_ticket(const SigninHttpClient& client, std::string_view ticket) {
  auto reply = client.post_json("/api/sso/client-session", nlohmann::json{{"ticket", std::string(ticket)}});
  if (!reply) return std::unexpected(reply.error());
  auto value = read_json_reply(std::move(*reply));
  if (!value) return std::unexpected(value.error());

  const nlohmann::json* user = member(*value, "user");
  const std::string* user_id = user != nullptr ? string_member(*user, "id") : nullptr;
  const std::string* token = string_member(*value, "token");
  const std::string* refresh_token = string_member(*value, "refreshToken");
  if (user_id == nullptr || user_id->empty() || token == nullptr || refresh_token == nullptr) {
    return std::unexpected(NetError::BadReply);
  }
  return ClientSession{.user_id = *user_id, .token = *token, .refresh_token = *refresh_token};
}

}  // namespace signin

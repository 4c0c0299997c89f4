#pragma once

// A stand-in of the platform's sign-in endpoints over TLS on 127.0.0.1, for
// tests and the local demo. It records every request and can be told, per
// path, to answer anything, to stall before or after the headers, to stream
// a body of any size (endless too), to pad the headers, or to follow a
// chunked body with trailer lines (endless too).
// POST /demo/report is a sink for pages that report what they did (204).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace standin {

struct Received {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string target = {};  // path and query as sent

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
  size_t header_count(std::string_view name) const;
};

enum class Stall {
  None,
  BeforeHeaders,  // never answers (until the server stops)
  Body,           // sends status and headers, then never sends the body
};

// `streamed` spaces follow the body: announced in the length, or without end
// (chunked) for kEndless.
inline constexpr std::uint64_t kEndless = ~std::uint64_t{0};

struct Canned {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  Stall stall = Stall::None;
  std::uint64_t streamed = 0;
  // At least this many bytes of extra header lines.
  std::size_t header_bytes = 0;
  // The body goes out as one chunk, followed by this many bytes of trailer
  // lines (without end for kEndless).
  std::uint64_t trailers = 0;
};

// An answer as slow as the platform may be: the status and headers come
// `headers` after the request, a non-empty body `body` after them.
struct Pace {
  std::chrono::milliseconds headers{0};
  std::chrono::milliseconds body{0};
};

struct Options {
  std::filesystem::path cert_dir;  // cert.pem and key.pem are made here when missing
  int port = 0;                    // 0 picks a free port
};

class Server {
 public:
  // Serves GET requests that no endpoint takes; returns false to fall through to 404.
  using PageHandler = std::function<bool(const httplib::Request&, httplib::Response&)>;
  // Sees every request once it is recorded (on a server thread).
  using Observer = std::function<void(const Received&)>;

  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The self-signed certificate, which is also its own CA.
  std::filesystem::path ca_file() const { return cert_dir_ / "cert.pem"; }

  void respond(const std::string& path, Canned canned);
  // Slows down every answer on `path`, canned or not.
  void pace(const std::string& path, Pace pace);
  // Back to the built-in answer at full speed.
  void restore(const std::string& path);
  void set_page_handler(PageHandler handler);
  void set_observer(Observer observer);

  std::vector<Received> received() const;
  std::vector<Received> received(std::string_view path) const;
  void clear_received();

  // Bytes of streamed replies (and of trailer lines) written to clients so far.
  std::uint64_t streamed_bytes() const { return streamed_bytes_; }

  // Tickets minted and not yet redeemed or consumed.
  bool ticket_is_open(const std::string& ticket) const;

 private:
  void install_routes();
  bool answer_canned(const httplib::Request& request, httplib::Response& response);
  void stall_until_stopped();
  // Sleeps for `time`, or less when the server stops.
  void wait_unless_stopped(std::chrono::milliseconds time);
  void apply_pace(const std::string& path, httplib::Response& response);
  void stream_reply(httplib::Response& response, const Canned& canned);
  void trail_reply(httplib::Response& response, const Canned& canned);
  bool stopping() const;
  std::string new_secret(const char* prefix);
  bool take_ticket(const std::string& ticket);

  std::filesystem::path cert_dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::string, Canned> canned_;
  std::map<std::string, Pace> paces_;
  std::vector<Received> received_;
  std::set<std::string> open_tickets_;
  PageHandler page_handler_;
  Observer observer_;
  unsigned long counter_ = 0;
  std::atomic<std::uint64_t> streamed_bytes_{0};
};

// Makes a throwaway self-signed certificate for 127.0.0.1 and localhost.
void make_test_certificate(const std::filesystem::path& dir);

}  // namespace standin

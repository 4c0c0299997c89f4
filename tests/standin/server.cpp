#include "standin/server.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <strings.h>

extern char** environ;

namespace standin {

namespace {

// Sizes are compared first because string views need not end in a NUL, so the comparison must stay
// within both.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Starts the program through PATH, discards its output and waits for it. Failing to start, ending
// by a signal and a nonzero exit status all throw.
void run_or_throw(std::vector<std::string> argv) {
  // These pointers borrow the strings in `argv`, which must stay unchanged until the spawn; the
  // list itself has to end in a null pointer.
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("standin: cannot start " + argv[0]);
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so EINTR means trying again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("standin: " + argv[0] + " failed");
}

// With exceptions off, malformed text gives a discarded value. That is no object, so string_at()
// then finds nothing in it.
nlohmann::json parsed(const std::string& body) { return nlohmann::json::parse(body, nullptr, false); }

// The result points into `value` and is valid only while that lives unchanged; callers keep the
// parsed body in a local for this reason.
const std::string* string_at(const nlohmann::json& value, const char* key) {
  if (!value.is_object() || !value.contains(key) || !value[key].is_string()) return nullptr;
  return value[key].get_ptr<const std::string*>();
}

void reply_json(httplib::Response& response, int status, const nlohmann::json& value) {
  response.status = status;
  response.set_content(value.dump(), "application/json");
}

}  // namespace

std::optional<std::string> Received::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

// Shows repeated headers, which header() hides by returning the first match.
size_t Received::header_count(std::string_view name) const {
  size_t count = 0;
  for (const auto& entry : headers) count += same_name(entry.first, name) ? 1 : 0;
  return count;
}

// The key is written without a passphrase, so the server can load it unattended. The alternative
// names cover both the host name and the address, as clients check the one they connected to.
void make_test_certificate(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  run_or_throw({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (dir / "key.pem").string(),
                "-out", (dir / "cert.pem").string(), "-days", "2", "-subj", "/CN=localhost", "-addext",
                "subjectAltName=DNS:localhost,IP:127.0.0.1"});
}

Server::Server(Options options) : cert_dir_(std::move(options.cert_dir)) {
  // The two files belong together: if either is missing, both are made anew.
  if (!std::filesystem::exists(cert_dir_ / "cert.pem") || !std::filesystem::exists(cert_dir_ / "key.pem")) {
    make_test_certificate(cert_dir_);
  }
  server_ = std::make_unique<httplib::SSLServer>(ca_file().c_str(), (cert_dir_ / "key.pem").c_str());
  if (!server_->is_valid()) throw std::runtime_error("standin: TLS server could not load its certificate");
  // Routes are in place before the thread starts, so no request can meet a half-filled table.
  install_routes();
  if (options.port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", options.port)) {
    port_ = options.port;
  }
  // Covers both ways of binding: `port_` is still 0 when the requested port was refused, and not
  // positive when no free port was found.
  if (port_ <= 0) throw std::runtime_error("standin: cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket is bound and listening already: early connections wait in its backlog.
}

// The flag is set under the mutex so that a waiter about to sleep cannot miss it. Waking stalled
// handlers comes before the join, which they could otherwise hold up for as long as their waits
// last.
Server::~Server() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

// Replaces any earlier reply for exactly this path (no query) and holds until restore(). A request
// already being answered keeps the copy it took.
void Server::respond(const std::string& path, Canned canned) {
  std::lock_guard lock(mutex_);
  canned_[path] = std::move(canned);
}

void Server::pace(const std::string& path, Pace pace) {
  std::lock_guard lock(mutex_);
  paces_[path] = pace;
}

void Server::restore(const std::string& path) {
  std::lock_guard lock(mutex_);
  canned_.erase(path);
  paces_.erase(path);
}

void Server::set_page_handler(PageHandler handler) {
  std::lock_guard lock(mutex_);
  page_handler_ = std::move(handler);
}

void Server::set_observer(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<Received> Server::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<Received> Server::received(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<Received> matching;
  for (const auto& request : received_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

void Server::clear_received() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

bool Server::ticket_is_open(const std::string& ticket) const {
  std::lock_guard lock(mutex_);
  return open_tickets_.contains(ticket);
}

// Looks up and removes in one locked step, so of two requests racing with the same ticket only one
// gets true.
bool Server::take_ticket(const std::string& ticket) {
  std::lock_guard lock(mutex_);
  return open_tickets_.erase(ticket) == 1;
}

// Gives the prefix, 32 random hex digits and a running number, as in "ticket-<digits>-5"; the
// number keeps values of one server distinct. It locks `mutex_` itself, so callers must not hold
// it.
std::string Server::new_secret(const char* prefix) {
  static constexpr char hex[] = "0123456789abcdef";
  std::random_device random;
  std::string secret(prefix);
  for (int i = 0; i < 32; ++i) secret.push_back(hex[random() % 16]);
  std::lock_guard lock(mutex_);
  secret += "-" + std::to_string(++counter_);
  return secret;
}

// The wait also ends after 60 seconds. A reply stalled before its headers is then sent, while one
// stalled in its body is broken off.
void Server::stall_until_stopped() { wait_unless_stopped(std::chrono::seconds(60)); }

// Returns at once when the server is already stopping. The mutex is released during the wait, so
// other requests carry on.
void Server::wait_unless_stopped(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  stopping_cv_.wait_for(lock, time, [this] { return stopping_; });
}

// Runs after the reply is filled in. The delay is copied out first because the wait below takes
// the same mutex.
void Server::apply_pace(const std::string& path, httplib::Response& response) {
  Pace pace;
  {
    std::lock_guard lock(mutex_);
    const auto found = paces_.find(path);
    if (found == paces_.end()) return;
    pace = found->second;
  }
  wait_unless_stopped(pace.headers);  // nothing is sent before the handler returns
  // Replies that already have a provider (streamed, stalled or with trailers) get only the delay
  // before the headers.
  if (pace.body.count() == 0 || response.content_provider_) return;
  // The provider runs after this function has returned, so the body moves to shared storage that
  // the lambda keeps alive.
  const auto body = std::make_shared<std::string>(std::move(response.body));
  response.body.clear();
  const std::string type = response.get_header_value("Content-Type");
  response.headers.erase("Content-Type");  // set again with the provider
  response.set_content_provider(body->size(), type,
                                [this, body, delay = pace.body](size_t offset, size_t length, httplib::DataSink& sink) {
                                  // Only the first call waits; if the library asks again for the
                                  // rest, the offset is past 0.
                                  if (offset == 0) wait_unless_stopped(delay);
                                  return sink.write(body->data() + offset, length);
                                });
}

// Returns false when the path has no canned reply, leaving the response untouched for the built-in
// endpoint. The reply is copied so that a stall does not hold the mutex.
bool Server::answer_canned(const httplib::Request& request, httplib::Response& response) {
  std::optional<Canned> canned;
  {
    std::lock_guard lock(mutex_);
    if (auto found = canned_.find(request.path); found != canned_.end()) canned = found->second;
  }
  if (!canned) return false;
  if (canned->stall == Stall::BeforeHeaders) stall_until_stopped();
  response.status = canned->status;
  // Whole lines are added until the sum is reached: the first counts 7 + 1000 + 4 = 1011 bytes, so
  // asking for 2000 gives two lines, 2022 bytes.
  for (size_t padded = 0, line = 0; padded < canned->header_bytes; ++line) {
    const std::string name = "X-Pad-" + std::to_string(line);
    const std::string value(1000, 'p');
    response.set_header(name, value);
    padded += name.size() + value.size() + 4;  // ": " and the line end
  }
  // The first matching case wins: trailers go before a body stall, and both before streaming, so a
  // reply asking for several gets just one.
  if (canned->trailers > 0) {
    trail_reply(response, *canned);
  } else if (canned->stall == Stall::Body) {
    // Announces more than the body so that the length is above zero even for an empty one; the
    // client gets the headers and then waits for bytes that do not come.
    const size_t announced = canned->body.size() + 16;
    response.set_content_provider(announced, canned->content_type,
                                  [this](size_t, size_t, httplib::DataSink&) {
                                    stall_until_stopped();
                                    return false;
                                  });
  } else if (canned->streamed > 0) {
    stream_reply(response, *canned);
  } else {
    response.set_content(canned->body, canned->content_type);
  }
  return true;
}

void Server::stream_reply(httplib::Response& response, const Canned& canned) {
  // Written piece by piece as the client takes it, so even an endless reply
  // costs the server nothing; it stops when the client goes away.
  auto sent = std::make_shared<std::uint64_t>(0);
  // kEndless is the largest value, so adding the body size to it would wrap round to a small
  // total.
  const std::uint64_t total = canned.streamed == kEndless ? kEndless : canned.body.size() + canned.streamed;
  // Captures copies, since `canned` is gone by the time the library calls this. The count is
  // shared so that copies of the lambda advance the same one.
  auto write_some = [this, sent, total, head = canned.body](httplib::DataSink& sink) {
    static const std::string filler(64 * 1024, ' ');
    if (stopping()) return false;
    // The body goes out whole in the first call; an empty one is skipped.
    if (*sent < head.size()) {
      if (!sink.write(head.data(), head.size())) return false;
      *sent += head.size();
      return true;
    }
    // The last piece is cut to fit the announced length: 100000 spaces after an empty body go out
    // as 65536 and then 34464.
    const size_t piece = static_cast<size_t>(std::min<std::uint64_t>(filler.size(), total - *sent));
    if (!sink.write(filler.data(), piece)) return false;
    *sent += piece;
    // Counts filler only, not the body. The counter is atomic because several replies may add to
    // it while a test reads it without the mutex.
    streamed_bytes_ += piece;
    return true;
  };
  if (total == kEndless) {
    response.set_chunked_content_provider(canned.content_type,
                                          [write_some](size_t, httplib::DataSink& sink) { return write_some(sink); });
  } else {
    response.set_content_provider(static_cast<size_t>(total), canned.content_type,
                                  [write_some](size_t, size_t, httplib::DataSink& sink) { return write_some(sink); });
  }
}

void Server::trail_reply(httplib::Response& response, const Canned& canned) {
  // The library writes no trailers: the chunked framing is written here by
  // hand, through a provider whose bytes go out as they are.
  response.set_header("Transfer-Encoding", "chunked");
  auto sent = std::make_shared<std::uint64_t>(0);
  auto started = std::make_shared<bool>(false);
  auto write_some = [this, sent, started, total = canned.trailers, body = canned.body](size_t,
                                                                                      httplib::DataSink& sink) {
    static const std::string line = "X-Trailer: " + std::string(1000, 't') + "\r\n";
    if (stopping()) return false;
    if (!*started) {
      *started = true;
      std::ostringstream framed;
      // A body of "{}" becomes "2", "{}" and "0" on lines of their own. The zero chunk ends the
      // data, and the blank line that would end the message is held back until the trailers are
      // out.
      framed << std::hex << body.size() << "\r\n" << body << "\r\n0\r\n";
      const std::string head = framed.str();
      return sink.write(head.data(), head.size());
    }
    // Checked before each line, so trailers are whole lines of 1013 bytes: asking for 1500 sends
    // two, 2026 bytes. No length was announced, so done() has to tell the library that the reply
    // is complete.
    if (*sent >= total) {
      const bool ended = sink.write("\r\n", 2);
      sink.done();
      return ended;
    }
    if (!sink.write(line.data(), line.size())) return false;
    *sent += line.size();
    streamed_bytes_ += line.size();
    return true;
  };
  response.set_content_provider(canned.content_type, write_some);
}

bool Server::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void Server::install_routes() {
  // Every request is recorded (its body read by then) and may be answered by
  // a canned reply before the built-in endpoints see it.
  const auto recorded = [this](httplib::Server::Handler handler) {
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
      Received entry{.method = request.method,
                     .path = request.path,
                     .headers = {},
                     .body = request.body,
                     .target = request.target};
      for (const auto& header : request.headers) entry.headers.emplace_back(header.first, header.second);
      Observer observer;
      {
        std::lock_guard lock(mutex_);
        // Stored before any answer is made, so requests that stall show up in received() too.
        received_.push_back(entry);
        observer = observer_;
      }
      // Called outside the lock, so an observer may use the server's own methods. Requests on
      // different threads can call it at the same time.
      if (observer) observer(entry);
      // A canned reply keeps the endpoint from running at all, so a ticket sent to such a path
      // stays open.
      if (!answer_canned(request, response)) handler(request, response);
      apply_pace(request.path, response);
    };
  };
  const auto not_found = [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("not found", "text/plain");
  };

  server_->Post("/api/auth/refresh", recorded([this](const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parsed(request.body);
    // Any string will do as the refresh token; it is not compared with those handed out.
    if (string_at(body, "refreshToken") == nullptr) return reply_json(response, 400, {});
    reply_json(response, 200, {{"token", new_secret("access-")}, {"refreshToken", new_secret("refresh-")}});
  }));

  server_->Post("/api/sso/ticket", recorded([this](const httplib::Request& request, httplib::Response& response) {
    const std::string authorization = request.get_header_value("Authorization");
    // "Bearer " is 7 characters long, so a size of 7 means that no token follows. Any other token
    // is accepted.
    if (!authorization.starts_with("Bearer ") || authorization.size() == 7) return reply_json(response, 401, {});
    // Minted before the lock below, because new_secret() takes the same mutex.
    const std::string ticket = new_secret("ticket-");
    {
      std::lock_guard lock(mutex_);
      open_tickets_.insert(ticket);
    }
    reply_json(response, 200, {{"ticket", ticket}});
  }));

  server_->Post("/api/sso/client-session", recorded([this](const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parsed(request.body);
    const std::string* ticket = string_at(body, "ticket");
    // Draws on the same tickets as the hand-off page, so a ticket works at one of the two, once.
    if (ticket == nullptr || !take_ticket(*ticket)) return reply_json(response, 401, {});
    reply_json(response, 200,
               {{"user", {{"id", "standin-user"}}},
                {"token", new_secret("access-")},
                {"refreshToken", new_secret("refresh-")}});
  }));

  server_->Post("/api/auth/logout", recorded([](const httplib::Request&, httplib::Response& response) {
    reply_json(response, 200, nlohmann::json::object());
  }));

  // The hand-off page: consumes the ticket, sets the session cookie and
  // continues to a same-origin `next`.
  server_->Get("/api/sso/session", recorded([this](const httplib::Request& request, httplib::Response& response) {
    const std::string ticket = request.get_param_value("ticket");
    if (ticket.empty() || !take_ticket(ticket)) {
      response.status = 401;
      response.set_content("unknown ticket", "text/plain");
      return;
    }
    std::string next = request.get_param_value("next");
    // "/app/tarnis" is kept. An absent value, a full URL or "//host/x", which a browser takes for
    // another host, becomes "/".
    if (!next.starts_with('/') || next.starts_with("//")) next = "/";
    response.set_header("Set-Cookie", "selvo_session=" + new_secret("session-") + "; Path=/; Secure; HttpOnly");
    response.set_redirect(next, 302);
  }));

  server_->Post("/demo/report", recorded([](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
  }));

  // Registered after the exact paths because the library takes the first route that matches. The
  // handler is copied so that it runs unlocked and can be replaced meanwhile.
  server_->Get(".*", recorded([this](const httplib::Request& request, httplib::Response& response) {
    PageHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = page_handler_;
    }
    if (!handler || !handler(request, response)) {
      response.status = 404;
      response.set_content("not found", "text/plain");
    }
  }));
  // Gives unknown POST paths the same wrapper, so they are recorded and can have canned replies as
  // well.
  server_->Post(".*", recorded(not_found));
}

}  // namespace standin

/*
 * Serves fixed HTML pages over HTTPS with a certificate made on the spot by the openssl command.
 * The constructor runs openssl through run_quietly(), keeps the certificate text for clients to
 * trust, binds a free port and then serves from a thread of its own. The destructor stops the
 * server before it joins that thread, since the join would otherwise wait for a listener that
 * keeps running.
 */
#include "tls_pages.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace shelltest {

bool run_quietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn call; the closing null ends the list.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // A signal can interrupt the wait, so EINTR alone repeats it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TlsPages::TlsPages(std::map<std::string, std::string> pages) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp ? tmp : "/tmp";
  const std::string cert = dir + "/shell-start-cert.pem", key = dir + "/shell-start-key.pem";
  if (!run_quietly({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                    "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"}))
    std::abort();
  std::ifstream in(cert);
  std::stringstream text;
  text << in.rdbuf();
  pem_ = text.str();

  server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  server_->Get(".*", [pages = std::move(pages)](const httplib::Request& request, httplib::Response& response) {
    auto page = pages.find(request.path);
    response.set_content(page != pages.end() ? page->second : "<!doctype html><body></body>",
                         "text/html; charset=utf-8");
  });
  // Binding before the thread starts means port_ is set once the constructor returns, so url() can
  // be used at once.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TlsPages::~TlsPages() {
  server_->stop();
  thread_.join();
}

}  // namespace shelltest

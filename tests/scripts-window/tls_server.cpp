#include "tls_server.hpp"

#include <glib.h>

#include <stdexcept>
#include <vector>

namespace scripts_window {

namespace {

void run_checked(std::vector<std::string> args) {
  // The pointers refer into args, which must stay unchanged until the spawn returns; the null
  // marks the end.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint status = 0;
  const auto quiet = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  // The spawn's own result only tells whether the program ran; its exit status needs the second
  // check.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, quiet, nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error("failed: " + args.front());
}

}  // namespace

TlsServer::TlsServer() {
  const std::string dir = g_get_tmp_dir();
  const std::string cert = dir + "/scripts-window-cert.pem", key = dir + "/scripts-window-key.pem";
  run_checked({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
               "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  g_autofree char* pem = nullptr;
  if (!g_file_get_contents(cert.c_str(), &pem, nullptr, nullptr)) throw std::runtime_error("no certificate");
  pem_ = pem;
  server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  // Binding apart from listening makes the port known before start() is called.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
}

void TlsServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TlsServer::~TlsServer() {
  server_->stop();
  // Not joinable if start() was never called.
  if (thread_.joinable()) thread_.join();
}

}  // namespace scripts_window

#include "support/tls_server.hpp"

#include <stdexcept>

#include "standin/server.hpp"

namespace support {

TlsServer::TlsServer() {
  standin::make_test_certificate(cert_dir_.path());
  const std::string cert = cert_dir_ / "cert.pem", key = cert_dir_ / "key.pem";
  pem_ = read_file(cert);
  // read_file gives an empty string for a missing file, so this also catches a certificate that
  // was not written.
  if (pem_.empty()) throw std::runtime_error("no certificate in " + cert);
  server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
}

void TlsServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TlsServer::~TlsServer() {
  server_->stop();
  // Not joinable when start() was never called.
  if (thread_.joinable()) thread_.join();
}

TlsPages::TlsPages(std::map<std::string, std::string> pages, std::string fallback) {
  http().Get(".*", [pages = std::move(pages), fallback = std::move(fallback)](const httplib::Request& request,
                                                                            httplib::Response& response) {
    auto page = pages.find(request.path);
    // Unknown paths get the fallback page rather than a 404.
    response.set_content(page != pages.end() ? page->second : fallback, "text/html; charset=utf-8");
  });
  start();
}

}  // namespace support

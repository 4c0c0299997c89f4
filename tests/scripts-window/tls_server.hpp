#pragma once
// An HTTPS server on 127.0.0.1 with a throwaway certificate made at start.
// Register handlers on http() before start().
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace scripts_window {

class TlsServer {
 public:
  TlsServer();
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  httplib::SSLServer& http() { return *server_; }
  void start();

  int port() const { return port_; }
  const std::string& certificate_pem() const { return pem_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return "https://" + host() + path; }

 private:
  std::string pem_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace scripts_window

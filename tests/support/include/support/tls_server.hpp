#pragma once
// Page servers over TLS on 127.0.0.1, each on a throwaway certificate valid
// for both "127.0.0.1" and "localhost", so one server can play two hosts.
#include <httplib.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "support/files.hpp"

namespace support {

// Bound to a free port once made; serves once start() is called, so
// handlers go on http() before that.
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
  std::string url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  TempDir cert_dir_;
  std::string pem_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

// Serves `pages` (path -> HTML) and `fallback` at every other path, from the start.
class TlsPages : public TlsServer {
 public:
  explicit TlsPages(std::map<std::string, std::string> pages,
                    std::string fallback = "<!doctype html><body></body>");
};

}  // namespace support

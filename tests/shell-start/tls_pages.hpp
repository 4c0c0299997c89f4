#pragma once
// A TLS page server on 127.0.0.1 with a throwaway certificate that is valid
// for both "127.0.0.1" and "localhost", so one server plays two hosts.
#include <httplib.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace shelltest {

class TlsPages {
 public:
  // `pages`: path -> HTML. Unknown paths get a plain empty page.
  explicit TlsPages(std::map<std::string, std::string> pages);
  ~TlsPages();
  TlsPages(const TlsPages&) = delete;
  TlsPages& operator=(const TlsPages&) = delete;

  int port() const { return port_; }
  const std::string& certificate_pem() const { return pem_; }
  std::string url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::string pem_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

// Runs a program from an argument vector and waits for it; true on status 0.
bool run_quietly(const std::vector<std::string>& argv);

}  // namespace shelltest

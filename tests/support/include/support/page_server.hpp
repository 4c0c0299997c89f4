#pragma once
// Fixed pages over plain http on 127.0.0.1, at a port of its own.
#include <httplib.h>

#include <string>
#include <thread>

namespace support {

class PageServer {
 public:
  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void page(const std::string& path, std::string html);
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace support

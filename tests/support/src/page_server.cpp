#include "support/page_server.hpp"

namespace support {

PageServer::PageServer() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

PageServer::~PageServer() {
  server_.stop();
  thread_.join();
}

void PageServer::page(const std::string& path, std::string html) {
  server_.Get(path, [html = std::move(html)](const httplib::Request&, httplib::Response& response) {
    response.set_content(html, "text/html");
  });
}

}  // namespace support

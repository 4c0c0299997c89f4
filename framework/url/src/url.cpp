// Serialisation and the accessors of Url.
#include <charconv>

#include "fw/url.hpp"
#include "internal.hpp"

namespace fw::url {

using namespace detail;

std::string Url::path() const { return path_; }

bool Url::is_special() const { return scheme_info(scheme_).special; }

std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + (host_ ? host_->size() : 0) + path_.size() +
              (query_ ? query_->size() + 1 : 0) + (fragment_ ? fragment_->size() + 1 : 0) + 16);
  out += scheme_;
  out += ':';
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += *host_;
    if (port_) {
      char buf[8];
      const auto r = std::to_chars(buf, buf + sizeof buf, *port_);
      out += ':';
      out.append(buf, r.ptr);
    }
  } else if (!opaque_path_ && path_.starts_with("//")) {
    // Keeps "/.//x" from reading back as a URL with a host.
    out += "/.";
  }
  out += path_;
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // The origin of the URL inside, when that is an http(s) URL.
    const auto inner = parse(path_);
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "file" || !is_special() || !host_) return "null";
  std::string out = scheme_ + "://" + *host_;
  if (port_) {
    out += ':';
    out += std::to_string(*port_);
  }
  return out;
}

}  // namespace fw::url

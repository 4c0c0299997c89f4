#pragma once
// Delivers the one answer of a command call. The channel supplies how an
// answer reaches the page; this class makes sure there is exactly one.
#include <atomic>
#include <functional>
#include <string>

#include "fw/command.hpp"

namespace fw::detail {

struct Responder {
  // ok: `text` is the JSON text of the result; otherwise the error text.
  using Send = std::function<void(bool ok, std::string text)>;

  Responder(std::string command, Send send);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(const Json& value);
  void reject(std::string error);
  bool answered() const { return answered_.load(); }

 private:
  void deliver(bool ok, std::string text);
  std::string command_;
  Send send_;
  std::atomic<bool> answered_{false};
};

std::string dropped_text(std::string_view command);

}  // namespace fw::detail

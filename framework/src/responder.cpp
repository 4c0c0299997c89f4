#include "responder.hpp"

namespace fw::detail {

std::string dropped_text(std::string_view command) {
  return "command " + std::string(command) + " was dropped without an answer";
}

Responder::Responder(std::string command, Send send) : command_(std::move(command)), send_(std::move(send)) {}

Responder::~Responder() {
  if (!answered_.load()) deliver(false, dropped_text(command_));
}

void Responder::resolve(const Json& value) {
  // Text that is not valid UTF-8 is replaced rather than failing the answer.
  deliver(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Responder::reject(std::string error) { deliver(false, std::move(error)); }

void Responder::deliver(bool ok, std::string text) {
  if (answered_.exchange(true)) return;
  if (send_) send_(ok, std::move(text));
}

}  // namespace fw::detail

#pragma once
// One page-to-native command call.
//
// The handler receives a CommandCall by value. It answers exactly once with
// resolve() or reject(), from the GUI thread or from any other thread; a call
// dropped unanswered is rejected by the framework so the page never hangs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fw/access.hpp"
#include "fw/result.hpp"
#include "fw/window.hpp"

namespace fw {

using Json = nlohmann::json;
class AppHandle;

// Arguments as the page sent them: a JSON object, or a raw byte payload.
using Payload = std::variant<Json, std::vector<std::uint8_t>>;

// Long top-level text arguments that the channel has already decoded because
// they were canonical base64 (standard alphabet, padded, nothing else in
// them): key and bytes. The text itself is made again only when asked for.
using DecodedTexts = std::vector<std::pair<std::string, std::string>>;

namespace detail {
struct Responder;
}

class CommandCall {
 public:
  CommandCall(std::string command, Payload payload, std::optional<Window> window, std::string webview_label,
              CallOrigin origin, std::shared_ptr<AppHandle> app, std::shared_ptr<detail::Responder> responder,
              DecodedTexts decoded = {});

  const std::string& command() const { return command_; }
  const Payload& payload() const;
  const std::string& webview_label() const { return webview_label_; }
  const CallOrigin& origin() const { return origin_; }
  AppHandle& app() const { return *app_; }

  // The calling window; an error text when the webview is not the sole
  // webview of a window.
  Result<Window> window() const;

  void resolve(Json value) const;
  void reject(std::string error) const;
  // resolve() or reject() from a Result.
  void answer(Result<Json> result) const;

  // Argument extraction. Errors are the framework's invalid-argument texts,
  // naming the command and the key. A missing key or JSON null counts as
  // absent for optional values.
  Result<std::string> required_string(std::string_view key) const;
  // The same without a copy, for long texts; the view lives as long as this
  // CommandCall object.
  Result<std::string_view> required_string_view(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  // A non-negative JSON integer (no fraction, no exponent) that fits 64 bits.
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;

  // The bytes of the text argument `key` when the channel has already
  // decoded it from canonical base64; nothing otherwise (the text, if any, is
  // then for the command to decode). Lives as long as this CommandCall object.
  std::optional<std::string_view> decoded_base64(std::string_view key) const;

 private:
  Result<const Json*> lookup(std::string_view key) const;
  // Puts the base64 text of decoded arguments back into the JSON payload
  // (all of them, or only `key`'s) for callers that read the text. Like the
  // rest of a call, one object is not for two threads at once.
  void restore_texts(std::optional<std::string_view> key) const;
  std::string invalid(std::string_view key, std::string_view why) const;

  std::string command_;
  mutable Payload payload_;
  DecodedTexts decoded_;
  mutable bool texts_restored_ = false;
  std::optional<Window> window_;
  std::string webview_label_;
  CallOrigin origin_;
  std::shared_ptr<AppHandle> app_;
  std::shared_ptr<detail::Responder> responder_;
};

// Texts of the framework's own answers, so callers and tests agree on them.
std::string not_found_text(std::string_view command);
std::string refused_text(std::string_view command);

}  // namespace fw

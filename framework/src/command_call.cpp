// CommandCall: answers and argument extraction. No GTK here.
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "fw/app.hpp"
#include "fw/command.hpp"
#include "responder.hpp"

namespace fw {

std::string not_found_text(std::string_view command) { return "command " + std::string(command) + " not found"; }

std::string refused_text(std::string_view command) {
  return "command " + std::string(command) + " not allowed by the access policy of this window and page";
}

// The payload and `decoded` together carry the arguments: a long text decoded on arrival is absent
// from the JSON and stays in `decoded_` as raw bytes until something asks for its text.
CommandCall::CommandCall(std::string command, Payload payload, std::optional<Window> window,
                         std::string webview_label, CallOrigin origin, std::shared_ptr<AppHandle> app,
                         std::shared_ptr<detail::Responder> responder, DecodedTexts decoded)
    : command_(std::move(command)),
      payload_(std::move(payload)),
      decoded_(std::move(decoded)),
      window_(std::move(window)),
      webview_label_(std::move(webview_label)),
      origin_(std::move(origin)),
      app_(std::move(app)),
      responder_(std::move(responder)) {}

Result<Window> CommandCall::window() const {
  if (!window_) return fail("command " + command_ + ": the calling webview is not the sole webview of a window");
  return *window_;
}

// Without a responder the answer goes nowhere. With one, the first answer wins: Responder ignores
// a second resolve or reject, and sends a rejection itself if it is destroyed unanswered.
void CommandCall::resolve(Json value) const {
  if (responder_) responder_->resolve(value);
}

void CommandCall::reject(std::string error) const {
  if (responder_) responder_->reject(std::move(error));
}

void CommandCall::answer(Result<Json> result) const {
  if (result) resolve(std::move(*result));
  else reject(std::move(result.error()));
}

std::string CommandCall::invalid(std::string_view key, std::string_view why) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(why);
}

// A caller that takes the whole payload may look at any key, so every decoded text is turned back
// into base64 first, a cost that decoded_base64 avoids.
const Payload& CommandCall::payload() const {
  restore_texts(std::nullopt);
  return payload_;
}

// The view points into `decoded_`, so it lives no longer than this call object. Nothing means the
// key did not arrive as canonical base64, not that it is missing: its value may still be in the
// JSON.
std::optional<std::string_view> CommandCall::decoded_base64(std::string_view key) const {
  const auto found = std::find_if(decoded_.begin(), decoded_.end(), [&](const auto& d) { return d.first == key; });
  if (found == decoded_.end()) return std::nullopt;
  return std::string_view(found->second);
}

void CommandCall::restore_texts(std::optional<std::string_view> key) const {
  auto* json = std::get_if<Json>(&payload_);
  if (texts_restored_ || !json || !json->is_object()) return;
  for (const auto& [name, bytes] : decoded_) {
    if (key && name != *key) continue;
    // A key restored by an earlier lookup is already present; encoding it again would only repeat
    // the work.
    if (json->contains(name)) continue;
    g_autofree char* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    (*json)[name] = std::string(text);
  }
  // Only a full pass may set this: after a lookup of one key the other texts can still be missing
  // from the JSON.
  if (!key) texts_restored_ = true;
}

// The value under `key`, or nullptr when it is missing or JSON null.
Result<const Json*> CommandCall::lookup(std::string_view key) const {
  restore_texts(key);
  const auto* json = std::get_if<Json>(&payload_);
  // Raw bytes fail even the optional getters, while JSON that is no object, such as [1, 2], acts
  // like an object without keys.
  if (!json) return fail(invalid(key, "command arguments are raw bytes, not a JSON object"));
  if (!json->is_object()) return static_cast<const Json*>(nullptr);
  auto it = json->find(key);
  if (it == json->end() || it->is_null()) return static_cast<const Json*>(nullptr);
  return &*it;
}

Result<std::string> CommandCall::required_string(std::string_view key) const {
  auto text = required_string_view(key);
  if (!text) return fail(text.error());
  return std::string(*text);
}

// The view borrows the string inside `payload_`; required_string makes a copy for values that must
// last longer.
Result<std::string_view> CommandCall::required_string_view(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return fail(value.error());
  if (!*value) return fail(invalid(key, "missing required key"));
  if (!(*value)->is_string()) return fail(invalid(key, "expected a string"));
  return std::string_view((*value)->get_ref<const std::string&>());
}

Result<std::optional<std::string>> CommandCall::optional_string(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return fail(value.error());
  if (!*value) return std::optional<std::string>{};
  if (!(*value)->is_string()) return fail(invalid(key, "expected a string"));
  return std::optional<std::string>((*value)->get<std::string>());
}

Result<std::optional<double>> CommandCall::optional_number(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return fail(value.error());
  if (!*value) return std::optional<double>{};
  if (!(*value)->is_number()) return fail(invalid(key, "expected a number"));
  // An integer above 2^53 may round here: 9007199254740993 becomes 9007199254740992. optional_u64
  // keeps it exact.
  return std::optional<double>((*value)->get<double>());
}

Result<std::optional<std::uint64_t>> CommandCall::optional_u64(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return fail(value.error());
  if (!*value) return std::optional<std::uint64_t>{};
  const Json& v = **value;
  // The parser keeps integers written without fraction or exponent as
  // integers; 2.0 and 1e3 arrive as floats and are refused.
  if (v.is_number_unsigned()) return std::optional<std::uint64_t>(v.get<std::uint64_t>());
  // Reached by a value stored as signed, such as a Json made from the int 5; -1 falls through to
  // the error.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(v.get<std::int64_t>()));
  return fail(invalid(key, "expected a non-negative 64-bit integer"));
}

}  // namespace fw


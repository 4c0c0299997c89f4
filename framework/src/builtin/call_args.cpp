/*
 * Extracts typed arguments from a command call and words the refusals when they do not fit. The
 * list readers go through `required` and `lookup`, while the number readers build on the call's
 * own optional extraction and add the missing-key error. Failures come back as Result errors, so a
 * handler can pass the text straight to reject. Nothing here answers the call itself.
 */
#include "builtin/call_args.hpp"

namespace fw::detail {
namespace {

// The value under `key`: nullptr when missing or JSON null.
Result<const Json*> lookup(const CommandCall& call, std::string_view key) {
  // Three outcomes: an error for raw bytes, a null pointer for an absent value, or a pointer into
  // the call's own payload, which must not be used after that payload is gone. Arguments that are
  // JSON but not an object count as having no keys.
  const auto* json = std::get_if<Json>(&call.payload());
  if (!json) return fail(invalid_arg_text(call, key, "command arguments are raw bytes, not a JSON object"));
  if (!json->is_object()) return static_cast<const Json*>(nullptr);
  auto it = json->find(key);
  if (it == json->end() || it->is_null()) return static_cast<const Json*>(nullptr);
  return &*it;
}

// Turns the null pointer into an error, so on success callers may dereference twice without
// another check.
Result<const Json*> required(const CommandCall& call, std::string_view key) {
  auto value = lookup(call, key);
  if (value && !*value) return fail(invalid_arg_text(call, key, "missing required key"));
  return value;
}

}  // namespace

std::string invalid_arg_text(const CommandCall& call, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command() + "`: " + std::string(why);
}

Result<std::uint64_t> required_u64(const CommandCall& call, std::string_view key) {
  auto value = call.optional_u64(key);
  if (!value) return fail(value.error());
  // Tests whether a value is present, not whether it is non-zero: an argument of 0 is accepted.
  if (!*value) return fail(invalid_arg_text(call, key, "missing required key"));
  return **value;
}

Result<double> required_number(const CommandCall& call, std::string_view key) {
  auto value = call.optional_number(key);
  if (!value) return fail(value.error());
  if (!*value) return fail(invalid_arg_text(call, key, "missing required key"));
  return **value;
}

Result<std::vector<std::string>> required_string_list(const CommandCall& call, std::string_view key) {
  auto value = required(call, key);
  if (!value) return fail(value.error());
  const Json& list = **value;
  std::vector<std::string> out;
  if (!list.is_array()) return fail(invalid_arg_text(call, key, "expected an array of strings"));
  for (const auto& item : list) {
    // One wrong item refuses the whole list; an empty array gives an empty vector.
    if (!item.is_string()) return fail(invalid_arg_text(call, key, "expected an array of strings"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::vector<std::uint8_t>> required_byte_list(const CommandCall& call, std::string_view key) {
  auto value = required(call, key);
  if (!value) return fail(value.error());
  const Json& list = **value;
  const auto bad = [&] { return fail(invalid_arg_text(call, key, "expected an array of bytes (integers 0 to 255)")); };
  if (!list.is_array()) return bad();
  std::vector<std::uint8_t> out;
  out.reserve(list.size());
  for (const auto& item : list) {
    if (!item.is_number_integer()) return bad();
    // Unsigned values too large for int64 turn negative here and fail the range check:
    // 18446744073709551615 reads as -1. A number written as 3.0 is a float and was already refused
    // above.
    const auto byte = item.get<std::int64_t>();
    if (byte < 0 || byte > 255) return bad();
    out.push_back(static_cast<std::uint8_t>(byte));
  }
  return out;
}

Result<Window> target_window(const CommandCall& call) {
  auto label = call.optional_string("label");
  if (!label) return fail(label.error());
  // Only a missing label falls back to the caller's window. A label that matches nothing is an
  // error, so a command never acts on a window the page did not name.
  if (!*label) return call.window();
  if (auto window = call.app().get_window(**label)) return *window;
  return fail(command_error(call, "no window is labelled `" + **label + "`"));
}

std::string command_error(const CommandCall& call, std::string_view text) {
  return call.command() + ": " + std::string(text);
}

}  // namespace fw::detail

/*
 * Turns a message posted by the page into a CommandMessage, or into an error text for the page. A
 * plain string is split into its parts; an object is read property by property and can also carry
 * long texts beside its JSON. Those texts are merged into the parsed arguments last: canonical
 * base64 ends up as bytes in the decoded list, other text in the JSON. A key never ends up in both
 * places, which lets CommandCall treat the two as one set of arguments.
 */
#include "message_payload.hpp"

#include "argument_text.hpp"
#include "call_text.hpp"

namespace fw::detail {
namespace {

// Canonical base64 (standard alphabet, padded, nothing else) decoded by the
// engine that holds the text, so a long text is never converted to UTF-8:
// that conversion alone costs more than decoding. Anything else, or an
// engine without Uint8Array.fromBase64, answers null.
constexpr const char* kCanonicalBase64 = R"((text) => {
  try {
    const bytes = Uint8Array.fromBase64(text, { lastChunkHandling: 'strict' });
    return text.length === Math.ceil(bytes.length / 3) * 4 ? bytes : null;
  } catch (_) {
    return null;
  }
})";

// The function is evaluated once per context and kept as data on it; that data owns the reference,
// so callers must not unref the result.
JSCValue* canonical_decoder(JSCContext* js) {
  constexpr const char* kKey = "fw-canonical-base64";
  auto* decoder = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(js), kKey));
  if (!decoder) {
    decoder = jsc_context_evaluate(js, kCanonicalBase64, -1);
    g_object_set_data_full(G_OBJECT(js), kKey, decoder, g_object_unref);
  }
  return decoder;
}

// Accepts a text only if encoding the bytes again gives the same text, which
// CommandCall::restore_texts relies on. "aGk=" decodes to 2 bytes, and ceil(2 / 3) * 4 = 4 matches
// its length; with a space added the length is 5, so the decoder answers null and the text stays
// text.
std::optional<std::string> canonical_base64_bytes(JSCValue* text) {
  JSCValue* decoder = canonical_decoder(jsc_value_get_context(text));
  if (!decoder || !jsc_value_is_function(decoder)) return std::nullopt;
  g_autoptr(JSCValue) bytes = jsc_value_function_call(decoder, JSC_TYPE_VALUE, text, G_TYPE_NONE);
  if (!bytes || !jsc_value_is_typed_array(bytes)) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(bytes, &size));
  return std::string(data ? data : "", data ? size : 0);
}

std::string text_of(JSCValue* value) {
  // Bytes with a length keep an embedded NUL, where a C string would end early.
  g_autoptr(GBytes) text = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = text ? static_cast<const char*>(g_bytes_get_data(text, &size)) : nullptr;
  return std::string(data ? data : "", data ? size : 0);
}

// The long texts that travel apart from the JSON text, as [key, text, ...]:
// decoded when they are canonical base64, else put into the arguments. Each
// replaces what its key had, so the last text of a key wins, as the last of
// a repeated JSON key does.
bool add_long_texts(JSCValue* texts, Json& arguments, DecodedTexts& decoded) {
  if (!arguments.is_object()) return false;
  g_autoptr(JSCValue) length = jsc_value_object_get_property(texts, "length");
  const int count = jsc_value_to_int32(length);
  for (int i = 0; i + 1 < count; i += 2) {
    g_autoptr(JSCValue) key = jsc_value_object_get_property_at_index(texts, i);
    g_autoptr(JSCValue) text = jsc_value_object_get_property_at_index(texts, i + 1);
    if (!jsc_value_is_string(key) || !jsc_value_is_string(text)) return false;
    std::string name = text_of(key);
    // With ["a", "aGk=", "a", "x y"], the first text puts a in `decoded`; the second removes it
    // here and goes into the JSON. A stale entry would still answer decoded_base64.
    std::erase_if(decoded, [&](const auto& earlier) { return earlier.first == name; });
    if (auto bytes = canonical_base64_bytes(text)) {
      // An old value left in the JSON would win over these bytes, as restore_texts skips a key
      // that is present.
      arguments.erase(name);
      decoded.emplace_back(std::move(name), std::move(*bytes));
    } else {
      arguments[name] = text_of(text);
    }
  }
  return true;
}

std::string string_property(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) v = jsc_value_object_get_property(object, name);
  return v && jsc_value_is_string(v) ? text_of(v) : std::string();
}

Payload bytes_of_base64(const std::string& text) {
  gsize size = 0;
  g_autofree guchar* data = g_base64_decode(text.c_str(), &size);
  return Payload(std::vector<std::uint8_t>(data, data + size));
}

std::optional<Json> arguments_of(std::string_view json, std::string& error) {
  auto parsed = parse_argument_text(json);
  if (!parsed) {
    error = std::move(parsed.error());
    return std::nullopt;
  }
  return std::move(*parsed);
}

std::optional<CommandMessage> read_text_message(JSCValue* message, std::string& error) {
  const std::string text = text_of(message);
  const auto call = split_call_text(text);
  if (!call) {
    error = "malformed command message";
    return std::nullopt;
  }
  CommandMessage read{.command = std::string(call->command), .origin = std::string(call->origin), .payload = {},
                      .decoded = {}};
  // Kind 'b' carries raw bytes as base64; every other kind is parsed as JSON. Neither fills
  // `decoded`, which only the object form does.
  if (call->kind == 'b') {
    read.payload = bytes_of_base64(std::string(call->arguments));
    return read;
  }
  auto arguments = arguments_of(call->arguments, error);
  if (!arguments) return std::nullopt;
  read.payload = std::move(*arguments);
  return read;
}

std::optional<CommandMessage> read_object_message(JSCValue* message, std::string& error) {
  CommandMessage read{.command = string_property(message, "cmd"), .origin = string_property(message, "origin"),
                      .payload = {}, .decoded = {}};
  g_autoptr(JSCValue) json = jsc_value_object_get_property(message, "json");
  if (!json || !jsc_value_is_string(json)) {
    g_autoptr(JSCValue) base64 = jsc_value_object_get_property(message, "base64");
    if (!base64 || !jsc_value_is_string(base64)) {
      error = "malformed command message";
      return std::nullopt;
    }
    read.payload = bytes_of_base64(text_of(base64));
    return read;
  }
  auto arguments = arguments_of(text_of(json), error);
  if (!arguments) return std::nullopt;
  g_autoptr(JSCValue) texts = jsc_value_object_get_property(message, "texts");
  // A missing `texts` is fine, but a bad entry refuses the whole message, so arguments changed
  // halfway are never used.
  if (texts && jsc_value_is_array(texts) && !add_long_texts(texts, *arguments, read.decoded)) {
    error = "malformed command message";
    return std::nullopt;
  }
  read.payload = std::move(*arguments);
  return read;
}

}  // namespace

std::optional<CommandMessage> read_message(JSCValue* message, std::string& error) {
  if (jsc_value_is_string(message)) return read_text_message(message, error);
  // A JS array counts as an object too, and normally fails there for want of `json` and `base64`;
  // JS null fails below.
  if (jsc_value_is_object(message)) return read_object_message(message, error);
  error = "malformed command message";
  return std::nullopt;
}

}  // namespace fw::detail

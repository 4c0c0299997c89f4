#include "message_payload.hpp"

#include "argument_text.hpp"

namespace fw::detail {

std::optional<Payload> read_payload(JSCValue* message, std::string& error) {
  g_autoptr(JSCValue) base64 = jsc_value_object_get_property(message, "base64");
  if (base64 && jsc_value_is_string(base64)) {
    g_autofree char* text = jsc_value_to_string(base64);
    gsize size = 0;
    g_autofree guchar* data = g_base64_decode(text ? text : "", &size);
    return Payload(std::vector<std::uint8_t>(data, data + size));
  }
  g_autoptr(JSCValue) json = jsc_value_object_get_property(message, "json");
  if (!json || !jsc_value_is_string(json)) {
    error = "malformed command message";
    return std::nullopt;
  }
  // As bytes: the length comes along, so a long text is not measured again.
  g_autoptr(GBytes) text = jsc_value_to_string_as_bytes(json);
  gsize size = 0;
  const auto* data = text ? static_cast<const char*>(g_bytes_get_data(text, &size)) : nullptr;
  auto parsed = parse_argument_text(std::string_view(data ? data : "", data ? size : 0));
  if (!parsed) {
    error = "command arguments are not valid JSON";
    return std::nullopt;
  }
  return Payload(std::move(*parsed));
}

}  // namespace fw::detail

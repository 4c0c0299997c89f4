#include "argument_text.hpp"

#include <simdjson.h>

namespace fw::detail {
namespace {

Json to_json(simdjson::dom::element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
      Json object = Json::object();
      // A repeated key keeps its last value, as nlohmann does.
      for (auto [key, value] : simdjson::dom::object(element)) object[std::string(key)] = to_json(value);
      return object;
    }
    case simdjson::dom::element_type::ARRAY: {
      Json array = Json::array();
      for (auto value : simdjson::dom::array(element)) array.push_back(to_json(value));
      return array;
    }
    case simdjson::dom::element_type::STRING:
      return Json(std::string(std::string_view(element)));
    case simdjson::dom::element_type::INT64: {
      // nlohmann keeps non-negative integers unsigned.
      const std::int64_t value = element.get_int64().value_unsafe();
      return value >= 0 ? Json(static_cast<std::uint64_t>(value)) : Json(value);
    }
    case simdjson::dom::element_type::UINT64:
      return Json(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
      return Json(element.get_double().value_unsafe());
    case simdjson::dom::element_type::BOOL:
      return Json(element.get_bool().value_unsafe());
    case simdjson::dom::element_type::NULL_VALUE:
      return Json(nullptr);
  }
  return Json(nullptr);
}

std::optional<Json> parse_large(std::string_view text) {
  // simdjson reads -0 as the integer 0, nlohmann as a signed one; texts with
  // "-0" anywhere are left to nlohmann.
  if (text.find("-0") != std::string_view::npos) return std::nullopt;
  // One parser per thread keeps its buffers between calls.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
  return to_json(root);
}

}  // namespace

std::optional<Json> parse_argument_text(std::string_view text) {
  if (text.size() >= kLargeArgumentText) {
    if (auto parsed = parse_large(text)) return parsed;
  }
  auto parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace fw::detail

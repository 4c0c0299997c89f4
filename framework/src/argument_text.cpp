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

// simdjson's limit for kMaxArgumentDepth levels (it counts the document
// itself as one).
constexpr std::size_t kParserDepth = kMaxArgumentDepth + 1;

// A parser per thread: it keeps its buffers, and the depth limit set here,
// between calls.
simdjson::dom::parser& large_parser() {
  thread_local simdjson::dom::parser parser;
  thread_local const auto allocated = parser.allocate(kLargeArgumentText, kParserDepth);
  (void)allocated;  // checked through max_depth() before each parse
  return parser;
}

// Nothing when simdjson leaves the text to nlohmann.
std::optional<Result<Json>> parse_large(std::string_view text) {
  // simdjson reads -0 as the integer 0, nlohmann as a signed one; texts with
  // "-0" anywhere are left to nlohmann.
  if (text.find("-0") != std::string_view::npos) return std::nullopt;
  simdjson::dom::parser& parser = large_parser();
  // Without its limit (the allocation failed) the text goes the other road.
  if (parser.max_depth() != kParserDepth) return std::nullopt;
  simdjson::dom::element root;
  const auto error = parser.parse(text.data(), text.size()).get(root);
  if (error == simdjson::DEPTH_ERROR) return fail(std::string(kTooDeepText));
  if (error != simdjson::SUCCESS) return std::nullopt;
  return to_json(root);
}

// Whether arrays and objects nest deeper than the limit, read without
// recursion. Exact for valid JSON; a text that is not JSON is refused by
// the parser anyway.
bool nested_too_deeply(std::string_view text) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':
        // Skip the string, escapes included.
        for (++i; i < text.size() && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        break;
      case '[':
      case '{':
        if (++depth > kMaxArgumentDepth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

Result<Json> parse_argument_text(std::string_view text) {
  if (text.size() >= kLargeArgumentText) {
    if (auto parsed = parse_large(text)) return std::move(*parsed);
  }
  if (nested_too_deeply(text)) return fail(std::string(kTooDeepText));
  auto parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return fail(std::string(kNotJsonText));
  return parsed;
}

}  // namespace fw::detail

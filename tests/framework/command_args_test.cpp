// Argument extraction and the one-answer rule of a command call (no GTK).
#include <gtest/gtest.h>

#include <fw/command.hpp>

#include "argument_text.hpp"
#include "responder.hpp"

namespace {

using fw::Json;

// Builds a call with no window behind it, and without a responder unless a test passes one. The
// extraction tests only read arguments, so they can leave the responder null; a test that checks
// answers has to hand one in.
fw::CommandCall call_with(fw::Payload payload, std::shared_ptr<fw::detail::Responder> responder = nullptr) {
  return fw::CommandCall("cmd", std::move(payload), std::nullopt, "main", fw::CallOrigin{}, nullptr,
                         std::move(responder));
}

const std::vector<std::uint8_t> kRaw{1, 2, 3};

// Each case: payload, key, extractor, expected value as JSON (null = absent)
// or the error's reason after "invalid args `key` for command `cmd`: ".
struct Case {
  const char* json;  // nullptr: raw bytes
  const char* key;
  const char* kind;
  // An empty optional marks a row that expects an error and so carries a reason. Json(nullptr) is
  // a filled optional holding null and marks a success with an absent value. A row without a
  // reason needs a value here, because the test dereferences it.
  std::optional<Json> value;
  const char* reason = nullptr;
};

// Runs the extractor named by the case and folds its result into one Json. A failure and an absent
// optional both come back as null, so the caller has to look at `error`, which is written only on
// failure, to tell them apart.
Json extract(const fw::CommandCall& c, const Case& k, std::string& error) {
  auto to_json = [&](auto r) -> Json {
    if (!r) {
      error = r.error();
      return nullptr;
    }
    // An extractor for an optional key returns a result that wraps an optional, so it takes two
    // dereferences. The constexpr test picks the branch by type, and because the lambda is generic
    // the double dereference is never compiled for the plain string of required_string.
    if constexpr (requires { r->has_value(); }) return *r ? Json(**r) : Json(nullptr);
    else return Json(*r);
  };
  std::string_view kind = k.kind;
  if (kind == "required_string") return to_json(c.required_string(k.key));
  if (kind == "optional_string") return to_json(c.optional_string(k.key));
  if (kind == "optional_number") return to_json(c.optional_number(k.key));
  return to_json(c.optional_u64(k.key));
}

TEST(CommandArgs, ExtractionFollowsTheTypeRules) {
  // The integer rows probe the edge of the range: 18446744073709551615 is 2^64 - 1 and fits, while
  // one more no longer fits and is parsed as a floating number. 2.0 and 1e3 are refused for the
  // same reason although their values are whole: the parser stores them as floating numbers, and
  // the extractor goes by the stored type.
  const std::vector<Case> cases = {
      {R"({"text": "hi"})", "text", "required_string", Json("hi")},
      {R"({})", "text", "required_string", {}, "missing required key"},
      {R"({"text": null})", "text", "required_string", {}, "missing required key"},
      {R"({"text": 5})", "text", "required_string", {}, "expected a string"},
      {R"([1, 2])", "text", "required_string", {}, "missing required key"},
      {nullptr, "text", "required_string", {}, "command arguments are raw bytes, not a JSON object"},
      {R"({})", "lang", "optional_string", Json(nullptr)},
      {R"({"lang": null})", "lang", "optional_string", Json(nullptr)},
      {R"({"lang": ""})", "lang", "optional_string", Json("")},
      {R"({"lang": 1})", "lang", "optional_string", {}, "expected a string"},
      {nullptr, "lang", "optional_string", {}, "command arguments are raw bytes, not a JSON object"},
      {R"({"rate": 1.5})", "rate", "optional_number", Json(1.5)},
      {R"({"rate": -3})", "rate", "optional_number", Json(-3.0)},
      {R"({"rate": null})", "rate", "optional_number", Json(nullptr)},
      {R"({"rate": "1"})", "rate", "optional_number", {}, "expected a number"},
      {R"({"rate": true})", "rate", "optional_number", {}, "expected a number"},
      {R"({"total": 0})", "total", "optional_u64", Json(0)},
      {R"({"total": 18446744073709551615})", "total", "optional_u64", Json(18446744073709551615ull)},
      {R"({})", "total", "optional_u64", Json(nullptr)},
      {R"({"total": 1.5})", "total", "optional_u64", {}, "expected a non-negative 64-bit integer"},
      {R"({"total": 2.0})", "total", "optional_u64", {}, "expected a non-negative 64-bit integer"},
      {R"({"total": 1e3})", "total", "optional_u64", {}, "expected a non-negative 64-bit integer"},
      {R"({"total": -1})", "total", "optional_u64", {}, "expected a non-negative 64-bit integer"},
      {R"({"total": 18446744073709551616})", "total", "optional_u64", {}, "expected a non-negative 64-bit integer"},
      {R"({"total": "5"})", "total", "optional_u64", {}, "expected a non-negative 64-bit integer"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.kind) + " " + (k.json ? k.json : "<raw>"));
    auto call = call_with(k.json ? fw::Payload(Json::parse(k.json)) : fw::Payload(kRaw));
    std::string error;
    Json got = extract(call, k, error);
    if (k.reason) {
      EXPECT_EQ(error, "invalid args `" + std::string(k.key) + "` for command `cmd`: " + k.reason);
    } else {
      // The empty error comes first because a null `got` alone would not show whether the key was
      // absent or the extraction failed.
      EXPECT_EQ(error, "");
      EXPECT_EQ(got, *k.value);
    }
  }
}

// Same value and same JSON type all the way down (nlohmann's == calls 1 and
// 1u equal).
bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Object keys are unique, so with equal sizes it is enough to find each key of `a` in `b`; an
    // extra key in `b` would have to displace one of them.
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !same(*it, b[it.key()])) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  // 0.0 == -0.0 holds for doubles, so the sign bits are compared as well; otherwise a parser that
  // lost the minus of "-0.0" would pass.
  if (a.is_number_float()) return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
  return a == b;
}

TEST(ArgumentText, LongTextsReadLikeShortOnes) {
  // Each value sits next to a long string, so the text takes the fast road;
  // the answer must be what nlohmann makes of the same text, or a refusal
  // where nlohmann refuses.
  const std::string pad = std::string(fw::detail::kLargeArgumentText, 'Q');
  // The integers sit on both sides of the signed and unsigned 64-bit limits, where the stored type
  // changes: 9223372036854775807 is the largest signed value, and 18446744073709551616 is one past
  // the largest unsigned one. Among the rest are texts that have to be refused, such as a lone
  // surrogate, a raw control character, a leading zero, a trailing comma and 1E400, which
  // overflows a double.
  const char* values[] = {
      "0", "-0", "-0.0", "0.0", "7", "-7", "9223372036854775807", "9223372036854775808", "18446744073709551615",
      "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "2.0", "1e3", "1.5e-7", "1E400",
      "true", "false", "null", R"("\u00e9\ud83d\ude00\n")", R"("\ud800")", "[1, -1, 2.5, [], {}]",
      R"({"a": 1, "a": 2})", R"({"nested": {"x": [null, "y"]}})", "\"\xff\"", "\"\x01\"", "01", "[1,]",
      "nan", "\"open",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    // Gives {"data": "QQQ...", "v": 7} for the value 7. For the unterminated string the closing
    // brace becomes part of the string, so the text ends inside it.
    const std::string text = R"({"data": ")" + pad + R"(", "v": )" + value + "}";
    // With exceptions switched off, nlohmann returns a discarded value for bad text, which the
    // test reads as a refusal.
    const Json expected = Json::parse(text, nullptr, false);
    const auto got = fw::detail::parse_argument_text(text);
    ASSERT_EQ(got.has_value(), !expected.is_discarded());
    if (got) {
      // Compared before the whole document so that a mismatch prints the short value and not the
      // long padding.
      EXPECT_TRUE(same((*got)["v"], expected["v"])) << (*got)["v"].dump() << " vs " << expected["v"].dump();
      EXPECT_TRUE(same(*got, expected));
    }
  }
  // A complete object followed by more text is refused too, so the parser has to check that
  // nothing is left after the first value.
  EXPECT_FALSE(fw::detail::parse_argument_text(R"({"data": ")" + pad + R"("} trailing)"));
}

// Arrays and objects `depth` levels deep around `inner`.
std::string nested(std::size_t depth, const std::string& inner = "0") {
  // Even levels open an array and odd levels an object; the second loop closes them from the
  // inside out by the same parity. nested(3) gives [{"k":[0]}].
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += inner;
  // The test decrements after comparing, so the unsigned index runs from depth - 1 down to 0
  // without wrapping, and a depth of 0 adds no closers.
  for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
  return text;
}

TEST(ArgumentText, NestingDeeperThanTheLimitIsRefusedOnEveryRoad) {
  using fw::detail::kMaxArgumentDepth;
  const std::string pad = "\"" + std::string(fw::detail::kLargeArgumentText, 'Q') + "\"";
  // Brackets inside a string are text, not nesting. The escaped quote in the middle catches a
  // depth count that takes it for the end of the string and then counts the brackets after it.
  const std::string brackets_in_strings = R"("[[[{{{\"[[[{{{")";
  // The innermost level an array of two.
  const auto pair = [](const std::string& a, const std::string& b) { return "[" + a + "," + b + "]"; };
  struct Case {
    const char* road;
    std::string text;
    bool refused;
  };
  // `pair` adds a level of its own, so nested(kMaxArgumentDepth - 1, pair(x, "0")) is exactly at
  // the limit. With "{}" as the second element it is one level over, since an empty object counts
  // as a level as well. The 50000-level rows are far past the limit and must come back as an
  // ordinary error.
  const Case cases[] = {
      {"short", nested(kMaxArgumentDepth), false},
      {"short", nested(kMaxArgumentDepth + 1), true},
      {"short", nested(kMaxArgumentDepth - 1, pair(brackets_in_strings, "0")), false},
      {"short", nested(kMaxArgumentDepth - 1, pair(brackets_in_strings, "{}")), true},
      {"short", nested(50000), true},
      {"simdjson", nested(kMaxArgumentDepth, pad), false},
      {"simdjson", nested(kMaxArgumentDepth + 1, pad), true},
      {"simdjson", nested(kMaxArgumentDepth - 1, pair(pad, brackets_in_strings)), false},
      {"simdjson", nested(50000, pad), true},
      // Texts with "-0" in them are left to nlohmann.
      {"long for nlohmann", nested(kMaxArgumentDepth - 1, pair(pad, "-0")), false},
      {"long for nlohmann", nested(kMaxArgumentDepth, pair(pad, "-0")), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.road) + " " + c.text.substr(0, 40) + "... of " + std::to_string(c.text.size()));
    const auto got = fw::detail::parse_argument_text(c.text);
    if (c.refused) {
      ASSERT_FALSE(got);
      // The exact text matters: it shows that the depth was the cause, and not that the text
      // failed to parse for some other reason.
      EXPECT_EQ(got.error(), fw::detail::kTooDeepText);
    } else {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, Json::parse(c.text));
    }
  }
  // A shallow but malformed text gets the other error, so the two kinds of refusal stay distinct.
  EXPECT_EQ(fw::detail::parse_argument_text("[1,]").error(), fw::detail::kNotJsonText);
}

TEST(CommandArgs, DecodedTextsGiveTheirBytesAndTheirTextWhenAsked) {
  // "data" arrived as canonical base64 that the channel already decoded.
  const fw::CommandCall call("cmd", Json::parse(R"({"name": "a"})"), std::nullopt, "main", fw::CallOrigin{}, nullptr,
                             nullptr, fw::DecodedTexts{{"data", std::string("\0\xff\x10", 3)}});
  // The length is given explicitly because the first byte is zero; built from the bare literal,
  // the view would end there and be empty.
  EXPECT_EQ(call.decoded_base64("data"), std::string_view("\0\xff\x10", 3));
  // "name" came as plain JSON and has no decoded bytes, so asking for them gives nothing rather
  // than an attempt to decode "a".
  EXPECT_EQ(call.decoded_base64("name"), std::nullopt);
  // The bytes 00 FF 10 split into the six-bit groups 0, 15, 60 and 16, which base64 spells A, P, 8
  // and Q. The extractor thus sees the text the page sent, although the payload was built without
  // it.
  EXPECT_EQ(call.required_string("data"), "AP8Q");
  // The payload as a whole also has the key put back in its encoded form, so a handler that reads
  // the JSON directly misses nothing.
  EXPECT_EQ(std::get<Json>(call.payload()), Json::parse(R"({"name": "a", "data": "AP8Q"})"));
  EXPECT_EQ(call.required_string("name"), "a");
}

// Collects what responders deliver, as pairs of success flag and text. The callback keeps a
// pointer to this object, so it has to outlive each call made with its responder; the tests
// declare it outside the scope that holds the calls.
struct Delivered {
  std::vector<std::pair<bool, std::string>> answers;
  std::shared_ptr<fw::detail::Responder> responder(std::string command = "cmd") {
    return std::make_shared<fw::detail::Responder>(
        std::move(command), [this](bool ok, std::string text) { answers.emplace_back(ok, std::move(text)); });
  }
};

TEST(CommandCall, AnswersExactlyOnceAcrossCopies) {
  Delivered d;
  {
    auto call = call_with(Json::object(), d.responder());
    auto copy = call;
    // The copy answers first and the original is then spent too: both share one responder, and the
    // later reject and answer are dropped without an error.
    copy.resolve({{"a", 1}});
    call.reject("too late");
    call.answer(fw::fail("later still"));
  }
  // Checked after the scope has closed, so it also covers the destruction of both calls, which
  // must not add a rejection to the answer already given.
  ASSERT_EQ(d.answers.size(), 1u);
  EXPECT_EQ(d.answers[0], std::pair(true, std::string(R"({"a":1})")));
}

TEST(CommandCall, DroppedUnansweredIsRejectedOnceAllCopiesAreGone) {
  Delivered d;
  {
    auto call = call_with(Json::object(), d.responder("tts_speak"));
    { auto copy = call; }
    // The inner copy has been destroyed by now. Its end alone must not reject the call, because
    // the original could still answer.
    EXPECT_TRUE(d.answers.empty()) << "a copy is still alive";
  }
  ASSERT_EQ(d.answers.size(), 1u);
  EXPECT_EQ(d.answers[0], std::pair(false, std::string("command tts_speak was dropped without an answer")));
}

TEST(CommandCall, ResultsWithBadUtf8AreStillAnswered) {
  Delivered d;
  call_with(Json::object(), d.responder()).answer(Json("bad \xff byte"));
  ASSERT_EQ(d.answers.size(), 1u);
  EXPECT_TRUE(d.answers[0].first);
  // The stray byte FF cannot stand in UTF-8 and is replaced by U+FFFD, encoded as EF BF BD. The
  // result still parses as JSON and is delivered as a success.
  EXPECT_EQ(Json::parse(d.answers[0].second), Json("bad \xEF\xBF\xBD byte"));
}

TEST(CommandCall, WindowlessCallSaysSo) {
  // call_with passes a null window, so the lookup returns an error that names the command instead
  // of a window.
  auto window = call_with(Json::object()).window();
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), "command cmd: the calling webview is not the sole webview of a window");
}

}  // namespace

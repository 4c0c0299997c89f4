// Checks the parser field by field against the table recorded from node's URL.
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fw/url.hpp"

namespace {

using nlohmann::json;

const json& cases() {
  // Read once, on first use, then shared by the tests. A missing or malformed file makes
  // json::parse throw, which fails the calling test.
  static const json data = [] {
    std::ifstream in(URL_CASES_JSON);
    return json::parse(in);
  }();
  return data;
}

std::optional<fw::url::Url> parse_case(const json& c) {
  const std::string input = c["input"];
  if (!c.contains("base")) return fw::url::parse(input);
  const auto base = fw::url::parse(c["base"].get<std::string>());
  // An unusable base gives the same empty result as an unusable input, so a "failure" row can
  // cover either.
  if (!base) return std::nullopt;
  return fw::url::parse(input, &*base);
}

// The fields as the web's URL object shows them.
json fields(const fw::url::Url& u) {
  const std::string hostname = u.host().value_or("");
  const std::string port = u.port() ? std::to_string(*u.port()) : "";
  // An absent query and an empty one both show as "", while "a=1" shows as "?a=1"; the fragment
  // follows the same rule with "#".
  const auto& q = u.query();
  const auto& f = u.fragment();
  // A list of pairs that each begin with a string becomes a JSON object, so the caller can walk it
  // by key.
  return {
      {"href", u.href()},
      {"protocol", u.scheme() + ":"},
      {"username", u.username()},
      {"password", u.password()},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", u.path()},
      {"search", q && !q->empty() ? "?" + *q : ""},
      {"hash", f && !f->empty() ? "#" + *f : ""},
      {"origin", u.origin()},
  };
}

std::string describe(const json& c) {
  std::string s = "input " + c["input"].dump();
  if (c.contains("base")) s += " base " + c["base"].dump();
  return s;
}

TEST(UrlCases, EveryFieldMatchesTheRecordedResult) {
  const auto& table = cases()["parse"];
  ASSERT_FALSE(table.empty());
  for (const auto& c : table) {
    const auto u = parse_case(c);
    // Rows without a "failure" key count as expected successes.
    if (c.value("failure", false)) {
      // The message is built only when the expectation fails, that is, when `u` holds a URL, so
      // the dereference is valid.
      EXPECT_FALSE(u) << describe(c) << " should fail, got " << u->href();
      continue;
    }
    if (!u) {
      ADD_FAILURE() << describe(c) << " failed, expected " << c["href"];
      continue;
    }
    const json got = fields(*u);
    // The keys come from fields(), so a success row must hold each of them: `c` is const, and
    // operator[] cannot add a missing one.
    for (const auto& [key, value] : got.items())
      EXPECT_EQ(value, c[key]) << describe(c) << " field " << key;
  }
}

TEST(UrlCases, SerialisationParsesBackToItself) {
  for (const auto& c : cases()["parse"]) {
    if (c.value("failure", false)) continue;
    const std::string href = c["href"];
    const auto again = fw::url::parse(href);
    // ASSERT stops the whole test here because the next line dereferences the result.
    ASSERT_TRUE(again) << href;
    EXPECT_EQ(again->href(), href);
    // A URL resolved against itself as base stays the same.
    const auto self = fw::url::parse(href, &*again);
    ASSERT_TRUE(self) << href;
    EXPECT_EQ(self->href(), href);
  }
}

TEST(UrlCases, SetQueryParamMatchesSearchParamsSet) {
  const auto& table = cases()["set_query_param"];
  // An empty table would let the loop pass without checking anything.
  ASSERT_FALSE(table.empty());
  for (const auto& c : table) {
    auto u = fw::url::parse(c["url"].get<std::string>());
    ASSERT_TRUE(u) << c["url"];
    u->set_query_param(c["name"].get<std::string>(), c["value"].get<std::string>());
    EXPECT_EQ(u->href(), c["href"]) << c.dump();
  }
}

// The web's URL object shows a missing host or port as "", so the table
// cannot tell absence from emptiness; callers compare hosts as optionals.
TEST(UrlCases, AbsentHostAndDefaultPortAreNothing) {
  struct Case {
    const char* input;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
  };
  const Case table[] = {
      {"foo:opaque", std::nullopt, std::nullopt},
      {"foo:/path", std::nullopt, std::nullopt},
      {"foo://", "", std::nullopt},
      {"file:///x", "", std::nullopt},
      {"file://localhost/x", "", std::nullopt},
      {"https://App.Selvo.Example:443/", "app.selvo.example", std::nullopt},
      {"https://app.selvo.example:80/", "app.selvo.example", 80},
      {"foo://h:80/", "h", 80},
  };
  for (const auto& c : table) {
    const auto u = fw::url::parse(c.input);
    ASSERT_TRUE(u) << c.input;
    EXPECT_EQ(u->host(), c.host) << c.input;
    EXPECT_EQ(u->port(), c.port) << c.input;
  }
}

}  // namespace

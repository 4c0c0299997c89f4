/*
 * Pins down the shared sign-in record from both ends: which user ids and tokens make a record, the
 * exact text it is written as, and which texts are read back. Length limits are tried on both
 * sides, one accepted and one refused. The tests share nothing but a constant token, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "signin/record.hpp"

namespace {

using signin::SharedRecord;

// The shortest token accepted; the table below refuses 15 bytes. A shorter constant would make the
// accepting cases fail on length, whatever rule they are about.
const std::string kToken16 = "abcdefghij+/=_~.";  // 16 bytes of the token alphabet

TEST(NewSharedRecord, AppliesTheUserIdAndTokenRules) {
  struct Case {
    std::string user_id;
    std::string token;
    bool accepted;
  };
  // User ids run from 1 to 64 characters and tokens from 16 to 4096 bytes. The last three tokens
  // are 16 bytes long, so it is their comma, space or non-ASCII letter that gets them refused, not
  // their length. A dot is fine in a token but not in a user id.
  const Case cases[] = {
      {"a", kToken16, true},
      {std::string(64, 'u'), kToken16, true},
      {std::string(65, 'u'), kToken16, false},
      {"", kToken16, false},
      {"a.b", kToken16, false},
      {"A-z_9", kToken16, true},
      {"a", std::string(15, 't'), false},
      {"a", std::string(4096, 't'), true},
      {"a", std::string(4097, 't'), false},
      {"a", "abcdefghijklmno,", false},
      {"a", "abcdefghijklmno ", false},
      {"a", "abcdefghijklmn\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    // Read before the call, so that the record's time stamp can be bracketed between two clock
    // readings.
    const auto before = signin::now_ms();
    const auto record = signin::new_shared_record(c.user_id, c.token);
    EXPECT_EQ(record.has_value(), c.accepted) << c.user_id.substr(0, 8) << " / " << c.token.substr(0, 20);
    if (record) {
      EXPECT_EQ(record->v, 1);
      EXPECT_EQ(record->user_id, c.user_id);
      EXPECT_EQ(record->refresh_token, c.token);
      EXPECT_GE(record->updated_at, before);
      EXPECT_LE(record->updated_at, signin::now_ms());
    }
  }
}

TEST(TokenCharset, AllowsExactlyItsAlphabet) {
  // Length is not this check's business: an empty text passes here, while new_shared_record
  // refuses 15 good characters.
  EXPECT_TRUE(signin::is_token_charset(""));
  EXPECT_TRUE(signin::is_token_charset("AZaz09+-./=_~"));
  for (const char* bad : {",", " ", "\t", "%", "\"", "\\", "\xC3\xA9", "!", "@"}) {
    EXPECT_FALSE(signin::is_token_charset(bad)) << bad;
  }
}

TEST(SerializeSharedRecord, WritesTheExactCompactForm) {
  // Whole texts are compared, so member order, the lack of spaces and the unescaped slash all
  // count.
  EXPECT_EQ(signin::serialize_shared_record({.v = 1, .user_id = "u-1", .refresh_token = kToken16, .updated_at = 42}),
            R"({"v":1,"user_id":"u-1","refresh_token":"abcdefghij+/=_~.","updated_at":42})");
  EXPECT_EQ(signin::serialize_shared_record({.v = 1, .user_id = "a", .refresh_token = kToken16, .updated_at = -7}),
            R"({"v":1,"user_id":"a","refresh_token":"abcdefghij+/=_~.","updated_at":-7})");
  EXPECT_EQ(signin::serialize_shared_record(
                {.v = 1, .user_id = "a", .refresh_token = kToken16, .updated_at = INT64_MIN}),
            R"({"v":1,"user_id":"a","refresh_token":"abcdefghij+/=_~.","updated_at":-9223372036854775808})");
}

TEST(SerializeSharedRecord, LongestRecordHasTheDocumentedLength) {
  const SharedRecord longest{
      .v = 1, .user_id = std::string(64, 'u'), .refresh_token = std::string(4096, 't'), .updated_at = INT64_MIN};
  const std::string text = signin::serialize_shared_record(longest);
  // 53 bytes of fixed text, 64 of user id, 4096 of token and 20 for the sign and digits of
  // INT64_MIN make 4233.
  EXPECT_EQ(text.size(), 4233u);
  EXPECT_EQ(signin::parse_shared_record(text), longest);
}

TEST(ParseSharedRecord, AcceptsTheObjectAndArrayForms) {
  const std::string t = kToken16;
  struct Case {
    std::string text;
    int64_t updated_at;
  };
  const Case cases[] = {
      {R"({"v":1,"user_id":"a","refresh_token":")" + t + R"(","updated_at":99})", 99},
      {R"({"v":1,"user_id":"a","refresh_token":")" + t + R"("})", 0},
      {R"({"updated_at":-3,"refresh_token":")" + t + R"(","user_id":"a","v":1})", -3},
      {R"({"v":1,"x":[1,{"y":2}],"user_id":"a","refresh_token":")" + t + R"(","z":null})", 0},
      {R"({"v":1,"user_id":"a","refresh_token":")" + t + R"(","user":{"v":2,"v":3}})", 0},
      {R"({"\u0076":1,"user_id":"\u0061","refresh_token":")" + t + R"("})", 0},
      {" \t\r\n" R"({"v":1,"user_id":"a","refresh_token":")" + t + "\"}  \n", 0},
      {R"([1,"a",")" + t + R"("])", 0},
      {R"([1,"a",")" + t + R"(",9223372036854775807])", INT64_MAX},
      {R"([1,"a",")" + t + R"(",-9223372036854775808])", INT64_MIN},
  };
  for (const auto& c : cases) {
    const auto record = signin::parse_shared_record(c.text);
    ASSERT_TRUE(record.has_value()) << c.text;
    EXPECT_EQ(record->user_id, "a");
    EXPECT_EQ(record->refresh_token, t);
    EXPECT_EQ(record->updated_at, c.updated_at) << c.text;
  }
}

TEST(ParseSharedRecord, RefusesEveryOtherForm) {
  const std::string t = kToken16;
  // Holds the two text members without braces or "v", so that a case can add one flaw to an
  // otherwise good record.
  const std::string body = R"("user_id":"a","refresh_token":")" + t + "\"";
  // A member that may be missing must still be right when present: updated_at as null, a string, a
  // fraction or one above INT64_MAX refuses the whole record.
  const std::string cases[] = {
      "",
      "null",
      "1",
      "\"text\"",
      "true",
      "{}",
      "[]",
      "{" + body + "}",                                        // no v
      R"({"v":1,"refresh_token":")" + t + "\"}",               // no user_id
      R"({"v":1,"user_id":"a"})",                              // no refresh_token
      R"({"v":1,"v":1,)" + body + "}",                         // duplicate v
      R"({"v":1,)" + body + R"(,"user_id":"a"})",              // duplicate user_id
      R"({"v":1,)" + body + R"(,"updated_at":1,"updated_at":1})",
      R"({"v":2,)" + body + "}",
      R"({"v":1.0,)" + body + "}",
      R"({"v":"1",)" + body + "}",
      R"({"v":256,)" + body + "}",
      R"({"v":-1,)" + body + "}",
      R"({"v":1,)" + body + R"(,"updated_at":1.5})",
      R"({"v":1,)" + body + R"(,"updated_at":"1"})",
      R"({"v":1,)" + body + R"(,"updated_at":9223372036854775808})",
      R"({"v":1,)" + body + R"(,"updated_at":null})",
      R"({"v":1,"user_id":5,"refresh_token":")" + t + "\"}",
      R"({"v":1,"user_id":["a"],"refresh_token":")" + t + "\"}",
      R"({"V":1,)" + body + "}",                               // keys are case-sensitive
      R"({"v":1,)" + body + "}x",
      R"({"v":1,)" + body + "}{}",
      R"({"v":1,)" + body + "}" + std::string(1, '\0'),       // the JSON reader would stop at a NUL
      R"({"v":1,)" + body + "}" + std::string(1, '\0') + "x",
      "\xEF\xBB\xBF" R"({"v":1,)" + body + "}",                // a byte-order mark is not white space
      "\f" R"({"v":1,)" + body + "}",
      R"({"v":1,)" + body + ",}",
      R"([1,"a"])",
      R"([1,"a",")" + t + R"(",0,0])",
      R"([1,"a",")" + t + R"(",[0]])",
      R"([1,"a",5])",
      R"([2,"a",")" + t + "\"]",
      R"({"v":1,"user_id":"a.b","refresh_token":")" + t + "\"}",   // fails the record checks
      R"({"v":1,"user_id":"a","refresh_token":"short"})",
  };
  for (const auto& text : cases) EXPECT_FALSE(signin::parse_shared_record(text).has_value()) << text;
}

TEST(ParseSharedRecord, ReadsWhatSerializeWrites) {
  const auto record = signin::new_shared_record("user_1", kToken16);
  // Needed before the comparison: it dereferences the record.
  ASSERT_TRUE(record);
  EXPECT_EQ(signin::parse_shared_record(signin::serialize_shared_record(*record)), record);
}

}  // namespace

/*
 * Checks the text handling behind the sign-in hand-off: percent-encoding, cutting an address down
 * to a local path, building the session URL from both, trimming white space and recognising
 * Persian locales. Nearly all of it is tables of input and expected output; a random sweep adds
 * addresses nobody would think to list.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "signin/handoff.hpp"
#include "signin/locale.hpp"
#include "signin/text.hpp"

namespace {

TEST(PctEncode, KeepsUnreservedBytesAndEncodesTheRest) {
  // The last input is built with its length, since a plain literal would end at the NUL byte and
  // test the empty string.
  const std::pair<std::string, std::string> cases[] = {
      {"a b", "a%20b"},
      {"~._-", "~._-"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"/?#&=+%", "%2F%3F%23%26%3D%2B%25"},
      {std::string("\0\xff", 2), "%00%FF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(signin::pct_encode(in), out) << in;
}

TEST(SanitizeNext, KeepsOnlyASameOriginPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"scheme://host/app/x?y=1", "/app/x?y=1"},
      {"scheme://host", "/"},
      {"scheme://host?q=1", "/?q=1"},
      {"scheme://host#top", "/#top"},
      {"scheme://host//other/x", "/other/x"},
      {"  scheme://host/a//b  ", "/a//b"},
      {"a/b", "/b"},
      {"///a", "/a"},
      {"", "/"},
      {"x://y://z/p", "/z/p"},
      {"https://app.example/app/tarnis?standalone=1&sv=1.0.0.2", "/app/tarnis?standalone=1&sv=1.0.0.2"},
      {"//evil.example/x", "/evil.example/x"},
      {"https://host?//x", "/?//x"},
      {"\xE2\x80\x83https://host/p\xC2\xA0", "/p"},
      {"host", "/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(signin::sanitize_next(in), out) << in;
}

TEST(SanitizeNext, NeverStartsWithTwoSlashes) {
  // The fixed seed gives the same addresses on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "/:?#a. \\";
  for (int round = 0; round < 20000; ++round) {
    std::string address;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) address.push_back(alphabet[random() % alphabet.size()]);
    const std::string next = signin::sanitize_next(address);
    ASSERT_TRUE(next.starts_with('/')) << address;
    ASSERT_FALSE(next.starts_with("//")) << address;
  }
}

TEST(SessionUrl, EncodesTicketAndNext) {
  EXPECT_EQ(signin::session_url("https://app.example", "t+1/x", "/app/x?y=1"),
            "https://app.example/api/sso/session?ticket=t%2B1%2Fx&next=%2Fapp%2Fx%3Fy%3D1");
}

TEST(TrimWhiteSpace, TrimsUnicodeWhiteSpaceAndLeavesInvalidBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b \t\n", "a b"},
      {"\xC2\xA0\xE2\x80\x83x\xE3\x80\x80", "x"},  // no-break, em and ideographic spaces
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},           // zero-width space is not White_Space
      {" \xFF ", "\xFF"},
      {"\xC2 x", "\xC2 x"},  // a cut sequence stops the trim
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(signin::trim_white_space(in), out) << in;
}

TEST(IsPersianLocale, MatchesThePersianCodes) {
  // The code ends at an underscore, dot, hyphen or at sign and must match whole, in either case:
  // fa_IR passes, far_XX does not.
  for (const char* yes : {"fa", "fa_IR.UTF-8", "FA_ir", "Fas@latin", "PES", "prs-AF", "per.UTF-8", " fa "}) {
    EXPECT_TRUE(signin::is_persian_locale(yes)) << yes;
  }
  for (const char* no : {"", " ", "_fa", "far_XX", "f", "fa1", "en_US.UTF-8", "C", "persian", "\xC3\xA9"}) {
    EXPECT_FALSE(signin::is_persian_locale(no)) << no;
  }
}

}  // namespace

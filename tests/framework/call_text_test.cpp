// The one-text form of a command call: a JSON text or base64 after the
// calling document's origin and the command name.
#include <gtest/gtest.h>

#include "call_text.hpp"

namespace {

using fw::detail::split_call_text;

TEST(CallText, SplitsOriginCommandAndArguments) {
  struct Case {
    std::string_view text;
    char kind;
    std::string_view origin, command, arguments;
  };
  const Case cases[] = {
      {"jhttps://app.example\nselvo_app_ready\n{}", 'j', "https://app.example", "selvo_app_ready", "{}"},
      {"bnull\nbytes\nAQL6", 'b', "null", "bytes", "AQL6"},
      // Everything after the command is the arguments, line breaks included.
      {"jhttps://a.example\necho\n{\n\"a\":\n1}", 'j', "https://a.example", "echo", "{\n\"a\":\n1}"},
      {"jhttps://a.example\n\n", 'j', "https://a.example", "", ""},
  };
  for (const auto& c : cases) {
    const auto call = split_call_text(c.text);
    ASSERT_TRUE(call) << c.text;
    EXPECT_EQ(call->kind, c.kind);
    EXPECT_EQ(call->origin, c.origin);
    EXPECT_EQ(call->command, c.command);
    EXPECT_EQ(call->arguments, c.arguments);
  }
}

TEST(CallText, RefusesOtherTexts) {
  for (std::string_view text : {"", "j", "jhttps://a.example", "jhttps://a.example\necho", "thttps://a.example\necho\n{}",
                                "https://a.example\necho\n{}"})
    EXPECT_FALSE(split_call_text(text)) << text;
}

}  // namespace

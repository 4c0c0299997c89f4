#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "selvo/entry.hpp"
#include "selvo/fatal.hpp"
#include "selvo/panel_address.hpp"
#include "selvo/settings.hpp"

namespace {

const std::string kPanel =
    selvo::Settings::for_hosts("app.selvo.example", "www.selvo.example", "selvo.example").default_panel_url();

struct StartCase {
  std::vector<std::string> command_line;
  std::string expected;  // empty: the panel address
};

TEST(StartUrl, AcceptsOnlyHttpsOnThePanelHostAndKeepsTheTextAsGiven) {
  const StartCase cases[] = {
      {{"selvo"}, ""},
      {{"selvo", "https://app.selvo.example:8443/other/path?x=1#frag"}, "https://app.selvo.example:8443/other/path?x=1#frag"},
      {{"selvo", "https://user:pw@app.selvo.example/"}, "https://user:pw@app.selvo.example/"},
      {{"selvo", "HTTPS://APP.Selvo.EXAMPLE/app/tarnis"}, "HTTPS://APP.Selvo.EXAMPLE/app/tarnis"},
      {{"selvo", "  https://app.selvo.example/\t"}, "  https://app.selvo.example/\t"},
      {{"selvo", "https://app.selvo.example./"}, ""},
      {{"selvo", "http://app.selvo.example/"}, ""},
      {{"selvo", "wss://app.selvo.example/"}, ""},
      {{"selvo", "https://other.example/"}, ""},
      {{"selvo", "https://evilapp.selvo.example/"}, ""},
      {{"selvo", "https://app.selvo.example.evil.test/"}, ""},
      {{"selvo", "https://10.0.0.1/"}, ""},
      {{"selvo", ""}, ""},
      {{"selvo", "some words"}, ""},
      {{"selvo", "https://"}, ""},
      {{"selvo", "https://app.selvo.example/\xff"}, ""},
      {{"selvo", "https://other.example/", "https://app.selvo.example/"}, ""},
      {{"selvo", "https://app.selvo.example/a", "https://other.example/"}, "https://app.selvo.example/a"},
  };
  for (const auto& c : cases) {
    const std::string expected = c.expected.empty() ? kPanel : c.expected;
    EXPECT_EQ(selvo::choose_start_url(c.command_line, kPanel), expected)
        << (c.command_line.size() > 1 ? c.command_line[1] : "(no argument)");
  }
}

TEST(StartUrl, FallsBackWhenThePanelAddressDoesNotParse) {
  const std::vector<std::string> command_line{"selvo", "https://app.selvo.example/"};
  EXPECT_EQ(selvo::choose_start_url(command_line, "not an address"), "not an address");
}

TEST(WebkitEnvironment, SetsOnlyAbsentVariables) {
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "", 1);
  selvo::apply_webkit_environment();
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "");

  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "\xff", 1);
  selvo::apply_webkit_environment();
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "\xff");
}

TEST(FatalDeathTest, SetEnvFlagFailureNamesVariableValueAndSystemError) {
  EXPECT_EXIT(selvo::set_env_flag("BAD=NAME"), testing::ExitedWithCode(1), "BAD=NAME.*\"1\".*Invalid argument");
}

void say_cleanup() { std::fputs("cleanup ran", stderr); }

TEST(FatalDeathTest, WritesOneLineAndSkipsExitHandlers) {
  EXPECT_EXIT(
      {
        std::atexit(say_cleanup);
        selvo::fatal("error while running selvo desktop shell: boom");
      },
      testing::ExitedWithCode(1), "^error while running selvo desktop shell: boom\n$");
}

struct TargetCase {
  const char* url;
  const char* panel;
  const char* window_error;      // nullptr: accepted
  const char* app_window_error;
  const char* href;              // the address as serialised, when accepted
};

TEST(PanelHostTarget, ChecksPanelThenAddressThenHost) {
  const TargetCase cases[] = {
      {"https://app.selvo.example:8443/other?q=1", kPanel.c_str(), nullptr, nullptr,
       "https://app.selvo.example:8443/other?q=1"},
      {"HTTPS://APP.SELVO.EXAMPLE/a b", kPanel.c_str(), nullptr, nullptr, "https://app.selvo.example/a%20b"},
      {"http://app.selvo.example/", kPanel.c_str(), "selvo_open_window: foreign host refused", "foreign host refused",
       nullptr},
      {"https://other.example/", kPanel.c_str(), "selvo_open_window: foreign host refused", "foreign host refused",
       nullptr},
      {"a few plain words", kPanel.c_str(), "selvo_open_window: bad address", "bad address", nullptr},
      {"a few plain words", "no panel", "selvo_open_window: no panel address",
       "selvo_open_app_window: no panel address", nullptr},
  };
  for (const auto& c : cases) {
    auto target = selvo::panel_host_target(c.url, c.panel);
    if (c.window_error == nullptr) {
      ASSERT_TRUE(target.has_value()) << c.url;
      EXPECT_EQ(target->address.href(), c.href);
      EXPECT_EQ(target->panel.href(), kPanel);
    } else {
      ASSERT_FALSE(target.has_value()) << c.url;
      EXPECT_EQ(selvo::open_window_error_text(target.error()), c.window_error) << c.url;
      EXPECT_EQ(selvo::open_app_window_error_text(target.error()), c.app_window_error) << c.url;
    }
  }
}

}  // namespace

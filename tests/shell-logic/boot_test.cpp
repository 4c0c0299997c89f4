#include <gtest/gtest.h>

#include "env_table.hpp"
#include "selvo/boot.hpp"
#include "selvo/js_string.hpp"

namespace {

struct LanguageCase {
  std::map<std::string, std::string> env;
  std::string expected;
};

TEST(BootLanguage, TakesTheFirstTwoByteLowerCaseCode) {
  const LanguageCase cases[] = {
      {{{"LC_ALL", "fa_IR.UTF-8"}, {"LANG", "en_US"}}, "fa"},
      {{{"LC_MESSAGES", "de@euro"}, {"LANG", "en_US"}}, "de"},
      {{{"LANG", "pt-BR"}}, "pt"},
      {{{"LANG", "ES"}}, "es"},
      {{{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "fil_PH"}, {"LANG", "en_US"}}, "en"},
      {{{"LC_ALL", ""}, {"LANG", "fa"}}, "fa"},
      {{{"LANG", "\u00c9"}}, "\u00e9"},            // É -> é, two bytes
      {{{"LANG", "\u212aA_x"}}, "ka"},             // KELVIN SIGN lower-cases to ASCII k
      {{{"LANG", "\u0130"}}, ""},                   // İ -> i + combining dot: three bytes
      {{{"LANG", " fa"}}, ""},                      // no trimming
      {{{"LANGUAGE", "fa"}}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selvo::boot_language(env_table(c.env)), c.expected)
        << (c.env.empty() ? "(empty)" : c.env.rbegin()->second);
  }
}

TEST(JsStringLiteral, EscapesWhatMustNotAppearRaw) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"https://app.selvo.example/app/tarnis?standalone=1&sv=1.0.0.2",
       R"("https://app.selvo.example/app/tarnis?standalone=1&sv=1.0.0.2")"},
      {"a\"b\\c'd", R"("a\"b\\c'd")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {std::string("\0" "7", 2), R"("\u{0}7")"},  // not the octal escape \07
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\u0628\u064e\u0631\u0650", R"("ب\u{64e}ر\u{650}")"},  // Arabic vowel signs
      {"\u0645\u06cc\u200c\u0631\u0648\u0645", R"("می\u{200c}روم")"},  // ZWNJ
      {"e\u0301", R"("e\u{301}")"},
      {"a\u2028b\u2029", R"("a\u{2028}b\u{2029}")"},
      {"a\u00a0b\u3000c d", R"("a\u{a0}b\u{3000}c d")"},
      {"\ufeff\u00ad", R"("\u{feff}\u{ad}")"},
      {"\ue000\U0010fffd", R"("\u{e000}\u{10fffd}")"},  // private use
      {"\u0378\uffff", R"("\u{378}\u{ffff}")"},       // unassigned, noncharacter
      {"\u0633\u0644\u0648\u0648 \U0001f600", "\"\u0633\u0644\u0648\u0648 \U0001f600\""},
      {"a\xff" "b", R"("a\u{fffd}b")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(selvo::js_string_literal(text), expected);
  }
}

TEST(BootScript, AssignsGlobalsThenAppendsTheBridge) {
  EXPECT_EQ(selvo::boot_script("https://app.selvo.example/?a=\"'", "fa", "bridge();\n"),
            "window.__QV_PANEL_URL=\"https://app.selvo.example/?a=\\\"'\";\n"
            "window.__QV_BOOT_LANG=\"fa\";\n"
            "bridge();\n");
  EXPECT_EQ(selvo::boot_script("x", "", "b"), "window.__QV_PANEL_URL=\"x\";\nwindow.__QV_BOOT_LANG=\"\";\nb");
  EXPECT_EQ(selvo::panel_window_script("https://app.selvo.example/app/tarnis?standalone=1&sv=1.0.0.2", "b"),
            "window.__QV_PANEL_URL=\"https://app.selvo.example/app/tarnis?standalone=1&sv=1.0.0.2\";\nb");
}

TEST(FirstAddress, AnyHttpAddressTheParserReadsOpensAsItsSerialisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://app.selvo.example/app/tarnis", "https://app.selvo.example/app/tarnis"},
      {"HTTPS://APP.selvo.example/app/tarnis", "https://app.selvo.example/app/tarnis"},
      {"  https://app.selvo.example/app/tarnis?d=50%\n", "https://app.selvo.example/app/tarnis?d=50%"},
      {"http://app.selvo.example", "http://app.selvo.example/"},
      {"http", nullptr},
      {"httpx://app.selvo.example/", nullptr},
      {"deskweb://localhost/index.html", nullptr},
      {"file:///etc/passwd", nullptr},
      {"index.html", nullptr},
      {"", nullptr},
  };
  for (const auto& [address, opened] : cases) {
    const auto external = selvo::external_address(address);
    if (opened) {
      ASSERT_TRUE(external) << address;
      EXPECT_EQ(external->href(), opened);
    } else {
      EXPECT_FALSE(external) << address;
    }
  }
}

}  // namespace

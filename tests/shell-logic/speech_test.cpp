#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "selvo/speech.hpp"

namespace {

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SpeechText, KeepsTheFirst400Characters) {
  const std::string be = "\u0628";  // two bytes
  const std::string cut = selvo::cut_to_characters(repeat(be, 500));
  EXPECT_EQ(cut.size(), 800u);
  EXPECT_EQ(cut, repeat(be, 400));

  EXPECT_EQ(selvo::cut_to_characters("short -C"), "short -C");
  EXPECT_EQ(selvo::cut_to_characters(repeat("a", 399) + "\U0001f600\U0001f600"), repeat("a", 399) + "\U0001f600");
  EXPECT_EQ(selvo::cut_to_characters(repeat("\xff", 401)), repeat("\xff", 400));
  EXPECT_EQ(selvo::cut_to_characters("abc", 0), "");
}

TEST(SpeechText, BlankMeansUnicodeWhiteSpaceOnly) {
  EXPECT_TRUE(selvo::is_blank_speech(""));
  EXPECT_TRUE(selvo::is_blank_speech("  \n\t\r\n "));
  EXPECT_TRUE(selvo::is_blank_speech("\u00a0\u3000\u2028"));
  EXPECT_FALSE(selvo::is_blank_speech(" . "));
  EXPECT_FALSE(selvo::is_blank_speech("\u200c"));  // ZWNJ is no white space
}

TEST(SpeechRate, MapsThePageRateInFloatArithmetic) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<std::optional<float>, int> cases[] = {
      {std::nullopt, 0}, {1.0f, 0},   {5.0f, 100}, {-3.0f, -90}, {0.125f, -88}, {1.25f, 25},
      {0.5f, -50},       {2.0f, 100}, {0.1f, -90}, {0.0f, -90},  {nan, 0},
      {inf, 100},        {-inf, -90},
  };
  for (const auto& [rate, expected] : cases) {
    EXPECT_EQ(selvo::speech_rate(rate), expected) << (rate ? std::to_string(*rate) : "absent");
  }
}

TEST(SpeechLanguage, CutsAtTheFirstHyphenOrUnderscore) {
  const std::pair<const char*, const char*> cases[] = {
      {"fa-IR", "fa"}, {"en_US", "en"}, {"FA", "FA"}, {"-IR", ""}, {"de_AT-x", "de"}, {"", ""},
  };
  for (const auto& [lang, expected] : cases) EXPECT_EQ(selvo::speech_language(lang), expected) << lang;
}

TEST(SpdSayArguments, RateThenOptionalLanguageThenMarkedText) {
  using V = std::vector<std::string>;
  EXPECT_EQ(selvo::spd_say_arguments("\u0633\u0644\u0627\u0645", "fa-IR", 1.25f),
            (V{"-r", "25", "-l", "fa", "--", "\u0633\u0644\u0627\u0645"}));
  EXPECT_EQ(selvo::spd_say_arguments("-C", std::nullopt, std::nullopt), (V{"-r", "0", "--", "-C"}));
  EXPECT_EQ(selvo::spd_say_arguments(" hi ", "-x", -3.0f), (V{"-r", "-90", "-l", "", "--", " hi "}));
}

}  // namespace

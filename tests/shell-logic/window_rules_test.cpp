#include <gtest/gtest.h>

#include "selvo/window_rules.hpp"

namespace {

using selvo::LogicalSize;

TEST(WindowOp, MatchesNamesExactly) {
  const std::pair<const char*, selvo::WindowOp> known[] = {
      {"size", selvo::WindowOp::Size},         {"close", selvo::WindowOp::Close},
      {"front", selvo::WindowOp::Front},       {"framed", selvo::WindowOp::Framed},
      {"frameless", selvo::WindowOp::Frameless}, {"maximize", selvo::WindowOp::Maximize},
      {"fullscreen", selvo::WindowOp::Fullscreen},
  };
  for (const auto& [name, op] : known) EXPECT_EQ(selvo::parse_window_op(name), op) << name;
  for (const char* unknown : {"Size", "SIZE", " size", "size ", "", "frame", "maximise"}) {
    EXPECT_EQ(selvo::parse_window_op(unknown), std::nullopt) << unknown;
  }
}

struct SizeCase {
  std::optional<double> width, height;
  LogicalSize window_ctl, panel_window;
};

TEST(WindowSizes, DefaultsAndClampsPerCommand) {
  const SizeCase cases[] = {
      {std::nullopt, std::nullopt, {1280, 800}, {1280, 800}},
      {100, 10000, {320, 4320}, {480, 4320}},
      {9000, std::nullopt, {7680, 800}, {7680, 800}},
      {200, 5000, {320, 4320}, {480, 4320}},
      {400, 300, {400, 300}, {480, 360}},
      {1000.5, 700.25, {1000.5, 700.25}, {1000.5, 700.25}},
      {-5, 0, {320, 240}, {480, 360}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selvo::window_ctl_size(c.width, c.height), c.window_ctl) << c.width.value_or(-1);
    EXPECT_EQ(selvo::panel_window_size(c.width, c.height), c.panel_window) << c.width.value_or(-1);
  }
}

TEST(PanelWindowLabel, KeepsUpTo48SafeAsciiCharacters) {
  const std::string sixty(60, 'x');
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"ab 1!", "ab1"},
      {"a_b-C9", "a_b-C9"},
      {sixty, std::string(48, 'x')},
      {std::string(50, '!') + "abc", "abc"},  // 48 kept, not 48 read
      {std::string(47, 'a') + "\u00e9xyz", std::string(47, 'a') + "x"},
      {"\u0628\u0627\u0632\u06cc", "selvo-game"},
      {"!@#$ %", "selvo-game"},
      {"", "selvo-game"},
      {std::nullopt, "selvo-game"},
  };
  for (const auto& [label, expected] : cases) {
    EXPECT_EQ(selvo::panel_window_label(label), expected) << label.value_or("(absent)");
  }
}

TEST(PanelWindowTitle, DefaultOnlyWhenAbsent) {
  EXPECT_EQ(selvo::default_window_title(std::nullopt), "\u0633\u0644\u0648\u0648");
  EXPECT_EQ(selvo::default_window_title(""), "");
  EXPECT_EQ(selvo::default_window_title("Game"), "Game");
}

}  // namespace

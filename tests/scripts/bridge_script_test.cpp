// The program embeds the very text the page-script tests run, with the maker's
// domain filled in.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "selvo/bridge_script.hpp"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(BridgeScript, EmbedsTheTestedTextByteForByte) {
  const std::string file = read_file(SELVO_SCRIPT_TEXT);
  ASSERT_FALSE(file.empty()) << SELVO_SCRIPT_TEXT;
  EXPECT_EQ(selvo::bridge_script(), file);
}

TEST(BridgeScript, HoldsTheBridgeThenTheGuardWithTheMakerDomain) {
  const std::string_view text = selvo::bridge_script();
  const auto bridge = text.find("__SELVO_DESKTOP_BRIDGE_INSTALLED__");
  const auto guard = text.find("__QV_SCOPE_GUARD__");
  ASSERT_NE(bridge, std::string_view::npos);
  ASSERT_NE(guard, std::string_view::npos);
  EXPECT_LT(bridge, guard);
  EXPECT_NE(text.find("var MAKER_DOMAIN = \"" SELVO_MAKER_DOMAIN "\";"), std::string_view::npos);
  EXPECT_EQ(text.find("@SELVO_MAKER_DOMAIN@"), std::string_view::npos);
}

}  // namespace

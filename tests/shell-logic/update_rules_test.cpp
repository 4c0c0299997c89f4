#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>

#include "selvo/update_rules.hpp"
#include "selvo/update_slot.hpp"

namespace {

TEST(InstallerName, SanitisesThenChecksLengthThenKind) {
  const std::pair<std::string, std::string> accepted[] = {
      {"..\\..\\..Setup 2.EXE..", "Setup2.EXE"},
      {"C:\\Users\\me/Downloads\\selvo.msi", "selvo.msi"},
      {"/tmp/x/Selvo-1.0_amd64.AppImage", "Selvo-1.0_amd64.AppImage"},
      {"..selvo.deb..", "selvo.deb"},
      {"se tup\x01\u00e9.exe", "setup.exe"},
      {std::string(124, 'a') + ".exe", std::string(124, 'a') + ".exe"},  // 128
  };
  for (const auto& [filename, name] : accepted) {
    auto result = selvo::sanitize_installer_name(filename);
    ASSERT_TRUE(result.has_value()) << filename << ": " << result.error();
    EXPECT_EQ(*result, name);
  }
  const std::pair<std::string, std::string> refused[] = {
      {"selvo.zip", "unsupported installer kind"},
      {"\u0633\u0644\u0648\u0648.exe", "unsupported installer kind"},  // only "exe" is left
      {"setup.exe.txt", "unsupported installer kind"},
      {"...", "bad installer name"},
      {"", "bad installer name"},
      {"setup.exe/", "bad installer name"},
      {"!!! ###", "bad installer name"},
      {std::string(125, 'a') + ".exe", "bad installer name"},  // 129
  };
  for (const auto& [filename, error] : refused) {
    auto result = selvo::sanitize_installer_name(filename);
    ASSERT_FALSE(result.has_value()) << filename;
    EXPECT_EQ(result.error(), error) << filename;
  }
}

TEST(Base64, DecodesChunksAsTheyArrive) {
  const std::pair<std::string, std::string> decoded[] = {
      {"QUJD", "ABC"},
      {"QU JD\n", "ABC"},
      {"\tQ\rU\nJ D", "ABC"},
      {"QQ==", "A"},
      {"QQ", "A"},
      {"Q", ""},
      {"QQ=!!", "A"},
      {"=QUJD", ""},
      {"", ""},
      {"AP8=", std::string("\0\xff", 2)},
      {"+/+/", "\xfb\xff\xbf"},
      {"TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu", "Many hands make light work."},
  };
  for (const auto& [data, bytes] : decoded) {
    auto result = selvo::decode_base64(data);
    ASSERT_TRUE(result.has_value()) << data;
    EXPECT_EQ(*result, bytes) << data;
  }
  for (const char* bad : {"QQ-_", "QUJD!", "QU\vJD", "\xc3\x81QQ"}) {
    auto result = selvo::decode_base64(bad);
    ASSERT_FALSE(result.has_value()) << bad;
    EXPECT_EQ(result.error(), "bad base64");
  }
}

// The decoding rules one byte at a time, as plainly as they read: the
// reference the fast decoder must agree with.
std::optional<std::string> reference_decode(std::string_view data) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0, pending = 0;
  for (char c : data) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    if (c == '=') break;
    const size_t value = alphabet.find(c);
    if (value == std::string::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  return out;
}

TEST(Base64, AgreesWithTheRulesOnRandomText) {
  std::mt19937 random(20261231);
  const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string blanks = "\t\n\r ";
  // Mostly symbols, with blanks, '=' and foreign bytes (near misses such as
  // '-', '_', '\v', '\f' and bytes above 0x7f) sprinkled at random places,
  // so every group position and every hand-over between the two decoding
  // speeds is reached.
  for (int round = 0; round < 20000; ++round) {
    const size_t length = std::uniform_int_distribution<size_t>(0, round % 10 == 0 ? 3000 : 40)(random);
    const int blank_rate = std::uniform_int_distribution<int>(0, 30)(random);
    const int odd_rate = std::uniform_int_distribution<int>(0, 3)(random);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      const int roll = std::uniform_int_distribution<int>(0, 999)(random);
      if (roll < blank_rate * 10) {
        text += blanks[random() % blanks.size()];
      } else if (roll < blank_rate * 10 + odd_rate) {
        text += '=';
      } else if (roll < blank_rate * 10 + 2 * odd_rate) {
        const char foreign[] = {'-', '_', '\v', '\f', '.', '\0', '\x80', '\xff', '\xc3', '~'};
        text += foreign[random() % sizeof foreign];
      } else {
        text += symbols[random() % symbols.size()];
      }
    }
    const auto expected = reference_decode(text);
    const auto got = selvo::decode_base64(text);
    ASSERT_EQ(got.has_value(), expected.has_value()) << "input: " << text;
    if (expected) {
      ASSERT_EQ(*got, *expected) << "input: " << text;
    } else {
      ASSERT_EQ(got.error(), "bad base64") << "input: " << text;
    }
  }
}

TEST(UpdatePercent, RoundsHalvesUpAndCapsAt100) {
  struct Case {
    std::uint64_t received, total;
    std::int32_t percent;
  };
  const Case cases[] = {
      {2, 3, 67}, {5, 1000, 1}, {1, 200, 1}, {1, 3, 33}, {994, 1000, 99}, {995, 1000, 100},
      {3, 3, 100}, {10, 5, 100}, {0, 10, 0}, {0, 0, -1}, {7, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selvo::update_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

TEST(InstallerLaunch, ChosenByTheLowerCasedFileName) {
  using V = std::vector<std::string>;
  const std::pair<std::string, selvo::InstallerLaunch> cases[] = {
      {"/t/selvo-update/Setup2.EXE", {V{"/t/selvo-update/Setup2.EXE", "/S", "/UPDATE", "/R"}, false}},
      {"/t/selvo-update/a.Msi", {V{"/t/selvo-update/a.Msi", "/S", "/UPDATE", "/R"}, false}},
      {"/t/selvo-update/a.AppImage", {V{"/t/selvo-update/a.AppImage"}, true}},
      {"/t/selvo-update/a.deb", {V{"xdg-open", "/t/selvo-update/a.deb"}, false}},
      {"/t/x.exe/a.deb", {V{"xdg-open", "/t/x.exe/a.deb"}, false}},
  };
  for (const auto& [path, plan] : cases) {
    const auto got = selvo::installer_launch_plan(path);
    EXPECT_EQ(got.argv, plan.argv) << path;
    EXPECT_EQ(got.make_executable, plan.make_executable) << path;
  }
}

TEST(UpdateSlot, KeepsOneDownloadPerWebview) {
  selvo::UpdateSlot slot;
  {
    auto locked = slot.lock();
    ASSERT_TRUE(locked.has_value());
    EXPECT_EQ(locked->download("main"), nullptr);
    locked->replace("left", selvo::UpdateDownload{"/left-1", 10, 0});
    locked->replace("right", selvo::UpdateDownload{"/right", 20, 0});
  }
  {
    auto locked = slot.lock();
    ASSERT_TRUE(locked.has_value());
    locked->download("left")->received += 4;
    locked->download("right")->received += 7;
    // A new begin replaces only its own webview's download.
    locked->replace("left", selvo::UpdateDownload{"/left-2", 0, 0});
  }
  auto locked = slot.lock();
  ASSERT_TRUE(locked.has_value());
  EXPECT_EQ(locked->download("main"), nullptr) << "a webview that began nothing has nothing";
  ASSERT_NE(locked->download("left"), nullptr);
  EXPECT_EQ(locked->download("left")->path, "/left-2");
  EXPECT_EQ(locked->download("left")->received, 0u);
  ASSERT_NE(locked->download("right"), nullptr);
  EXPECT_EQ(locked->download("right")->path, "/right");
  EXPECT_EQ(locked->download("right")->received, 7u);

  // A closed window's download goes; the others stay.
  locked->forget("left");
  locked->forget("main");
  EXPECT_EQ(locked->download("left"), nullptr);
  ASSERT_NE(locked->download("right"), nullptr);
  EXPECT_EQ(locked->download("right")->path, "/right");
}

TEST(UpdateSlot, AnExceptionEscapingAHolderPoisonsItForGood) {
  selvo::UpdateSlot slot;
  auto fail_half_way = [&] {
    auto locked = slot.lock();
    locked->replace("main", selvo::UpdateDownload{"/a", 0, 0});
    throw std::runtime_error("half-way");
  };
  EXPECT_THROW(fail_half_way(), std::runtime_error);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto locked = slot.lock();
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error(), "state poisoned");
  }
}

// Releases the slot from a destructor while an unrelated exception unwinds.
struct LockDuringUnwind {
  selvo::UpdateSlot& slot;
  ~LockDuringUnwind() {
    auto locked = slot.lock();
    if (locked) locked->replace("main", selvo::UpdateDownload{"/b", 0, 0});
  }
};

TEST(UpdateSlot, ExceptionsThatDoNotLeaveTheHolderDoNotPoison) {
  selvo::UpdateSlot slot;
  {
    auto locked = slot.lock();
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {
    }
  }
  try {
    LockDuringUnwind holder{slot};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  auto locked = slot.lock();
  ASSERT_TRUE(locked.has_value());
  ASSERT_NE(locked->download("main"), nullptr);
  EXPECT_EQ(locked->download("main")->path, "/b");
}

}  // namespace

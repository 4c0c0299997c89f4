#include <gtest/gtest.h>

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

TEST(UpdateSlot, HoldsOneDownloadThatABeginReplaces) {
  selvo::UpdateSlot slot;
  {
    auto download = slot.lock();
    ASSERT_TRUE(download.has_value());
    EXPECT_FALSE((*download)->has_value());
    **download = selvo::UpdateDownload{"/a", 10, 0};
  }
  {
    auto download = slot.lock();
    ASSERT_TRUE(download.has_value());
    (**download)->received += 4;
  }
  auto download = slot.lock();
  ASSERT_TRUE(download.has_value());
  EXPECT_EQ((**download)->path, "/a");
  EXPECT_EQ((**download)->received, 4u);
}

TEST(UpdateSlot, AnExceptionEscapingAHolderPoisonsItForGood) {
  selvo::UpdateSlot slot;
  auto fail_half_way = [&] {
    auto download = slot.lock();
    **download = selvo::UpdateDownload{"/a", 0, 0};
    throw std::runtime_error("half-way");
  };
  EXPECT_THROW(fail_half_way(), std::runtime_error);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto download = slot.lock();
    ASSERT_FALSE(download.has_value());
    EXPECT_EQ(download.error(), "state poisoned");
  }
}

// Releases the slot from a destructor while an unrelated exception unwinds.
struct LockDuringUnwind {
  selvo::UpdateSlot& slot;
  ~LockDuringUnwind() {
    auto download = slot.lock();
    if (download) (**download) = selvo::UpdateDownload{"/b", 0, 0};
  }
};

TEST(UpdateSlot, ExceptionsThatDoNotLeaveTheHolderDoNotPoison) {
  selvo::UpdateSlot slot;
  {
    auto download = slot.lock();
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
  auto download = slot.lock();
  ASSERT_TRUE(download.has_value());
  EXPECT_EQ((**download)->path, "/b");
}

}  // namespace

/*
 * Pins down where the sign-in folder lies, when the shared sign-in is on, and which number a
 * signed-out marker yields. The first two depend on environment variables, so their tests use a
 * fixture that remembers each variable before changing it and restores it afterwards. The number
 * is tested as text given to the parser, then as a file in a folder under TMPDIR; bad input of
 * either sort comes back as 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "signin/dir.hpp"

namespace {

// Sets or unsets environment variables for one test and puts them back.
class EnvTest : public ::testing::Test {
 protected:
  void set(const char* name, std::optional<std::string> value) {
    // Saves on the first call for a name only: a table test sets the same name many times, and a
    // later save would take the test's own value for the original.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      // Null records that the variable was unset, so TearDown unsets it instead of leaving it
      // empty. The text is copied because setenv may invalidate what getenv returned.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

using SigninDir = EnvTest;
using SharedSigninEnabled = EnvTest;

TEST(SigninDirHash, IsTheLow32BitsOfFnv1a) {
  // Empty input leaves the FNV-1a offset basis cbf29ce484222325 unchanged, and this is its low
  // half.
  EXPECT_EQ(signin::signin_dir_hash(""), 0x84222325u);
  EXPECT_EQ(signin::signin_dir_hash("/home/a"), 0x7b2b27c1u);
}

TEST_F(SigninDir, FollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> dir, runtime, tmpdir, home;
    std::string expected;
  };
  // SELVO_SIGNIN_DIR wins unless empty, then XDG_RUNTIME_DIR unless empty, then TMPDIR, then /tmp.
  // An empty TMPDIR still counts and leaves a relative path. The suffix hashes HOME; an unset,
  // empty or non-UTF-8 HOME hashes as the empty string, giving 84222325.
  const Case cases[] = {
      {"/x/y", "/run/1", "/t", "/home/a", "/x/y"},
      {"rel/ative", std::nullopt, std::nullopt, std::nullopt, "rel/ative"},
      {"", "/run/1", "/t", std::nullopt, "/run/1/selvo-signin-84222325"},
      {std::nullopt, "/run/1", "/t", "/home/a", "/run/1/selvo-signin-7b2b27c1"},
      {std::nullopt, "", "/t", "/home/a", "/t/selvo-signin-7b2b27c1"},
      {std::nullopt, std::nullopt, std::nullopt, "/home/a", "/tmp/selvo-signin-7b2b27c1"},
      {std::nullopt, std::nullopt, "", "/home/a", "selvo-signin-7b2b27c1"},
      {std::nullopt, "/run/1", std::nullopt, "", "/run/1/selvo-signin-84222325"},
      {std::nullopt, "/run/1", std::nullopt, "/home/\xFF", "/run/1/selvo-signin-84222325"},
  };
  for (const auto& c : cases) {
    set("SELVO_SIGNIN_DIR", c.dir);
    set("XDG_RUNTIME_DIR", c.runtime);
    set("TMPDIR", c.tmpdir);
    set("HOME", c.home);
    EXPECT_EQ(signin::signin_dir().string(), c.expected);
  }
}

TEST_F(SharedSigninEnabled, OnlyATrimmedZeroTurnsItOff) {
  set("SELVO_SHARED_SIGNIN", std::nullopt);
  EXPECT_TRUE(signin::shared_signin_enabled());
  // The last literal is split because a hex escape swallows all hex digits after it, the 0
  // included.
  for (const char* off : {"0", " 0 ", "\t0\n", "\xC2\xA0" "0"}) {
    set("SELVO_SHARED_SIGNIN", off);
    EXPECT_FALSE(signin::shared_signin_enabled()) << off;
  }
  for (const char* on : {"", "1", "00", "false", "off", "0x", "\xFF" "0"}) {
    set("SELVO_SHARED_SIGNIN", on);
    EXPECT_TRUE(signin::shared_signin_enabled()) << on;
  }
}

TEST(ParseSignedOutAt, ReadsATrimmedSigned64BitDecimal) {
  const std::pair<std::string, int64_t> cases[] = {
      {" 42\n", 42},
      {"-5", -5},
      {"+7", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"abc", 0},
      {"", 0},
      {"\n", 0},
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"4 2", 0},
      {"42x", 0},
      {"0x10", 0},
      {"\xC2\xA0" "12\xE2\x80\x83", 12},
      {"12\xFF", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(signin::parse_signed_out_at(text), value) << text;
}

TEST(ReadSignedOutAt, ReadsTheMarkerFileAndTreatsAMissingOneAsZero) {
  const std::filesystem::path dir = std::filesystem::path(std::getenv("TMPDIR")) / "marker-test";
  std::filesystem::create_directories(dir);
  // A umask such as 002 would leave the folder group-writable, and a marker in such a folder reads
  // as 0.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  EXPECT_EQ(signin::read_signed_out_at(dir), 0);
  std::ofstream(dir / "signed-out-at") << " 42\n";
  EXPECT_EQ(signin::read_signed_out_at(dir), 42);
  std::ofstream(dir / "signed-out-at") << "";
  EXPECT_EQ(signin::read_signed_out_at(dir), 0);
  std::filesystem::remove(dir / "signed-out-at");
  std::filesystem::create_directory(dir / "signed-out-at");  // unreadable as a file
  EXPECT_EQ(signin::read_signed_out_at(dir), 0);
}

// A marker is a short line: a longer file reads as 0 and is never read
// whole, and a file with another name besides is no marker of ours.
TEST(ReadSignedOutAt, OnlyAShortFileOfOursWithOneNameIsAMarker) {
  const std::filesystem::path dir = std::filesystem::path(std::getenv("TMPDIR")) / "marker-kinds";
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  const std::filesystem::path marker = dir / "signed-out-at";
  const auto write = [&](const std::string& text) { std::ofstream(marker, std::ios::trunc) << text; };

  // 2 + 4094 bytes make 4096, the longest marker still read.
  write("42" + std::string(4094, ' '));
  EXPECT_EQ(signin::read_signed_out_at(dir), 42) << "4 KiB";
  write("42" + std::string(4095, ' '));
  EXPECT_EQ(signin::read_signed_out_at(dir), 0) << "one byte more";
  write("42\n");
  std::filesystem::resize_file(marker, std::uintmax_t{2} << 30);  // sparse
  EXPECT_EQ(signin::read_signed_out_at(dir), 0) << "2 GiB";

  write("42\n");
  std::filesystem::create_hard_link(marker, dir / "other-name");
  EXPECT_EQ(signin::read_signed_out_at(dir), 0) << "a hard link";
  std::filesystem::remove(dir / "other-name");
  // With the second name gone the same bytes count again, so the link alone caused the 0.
  EXPECT_EQ(signin::read_signed_out_at(dir), 42);
}

}  // namespace

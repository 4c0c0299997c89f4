// Path texts as page code expects them from a POSIX path module, and the
// base directories by name.
#include <gtest/gtest.h>

#include <vector>

#include "builtin/path_logic.hpp"

namespace {

using namespace fw::path_logic;

// Pairs an input with the text expected for it. The tables below each run through one loop, so a
// new case is one more row.
struct Case {
  std::string input, expected;
};

// A trailing slash survives normalizing even when the names before it cancel out: "a/.." gives "."
// but "a/../" gives "./". A ".." that climbs above the root is dropped, as in "/../a", while a
// relative path has to keep it, as in "../..".
TEST(PathLogic, Normalize) {
  const Case cases[] = {
      {"", "."},          {".", "."},           {"./", "./"},          {"/", "/"},
      {"//", "/"},        {"/a//b/./c", "/a/b/c"}, {"a/b/../c", "a/c"},  {"a/..", "."},
      {"a/../", "./"},    {"../a/../..", "../.."}, {"/../a", "/a"},     {"/a/b/", "/a/b/"},
      {"a/./b/.", "a/b"}, {"./../x", "../x"},    {"/a/b/../../..", "/"}, {"a/.../b", "a/.../b"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.input), c.expected) << c.input;
}

TEST(PathLogic, JoinAndResolve) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(join(Parts{}), ".");
  // Empty parts count as absent, so two of them give the same "." as no parts.
  EXPECT_EQ(join(Parts{"", ""}), ".");
  EXPECT_EQ(join(Parts{"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(join(Parts{"a", "", "/b/"}), "a/b/");  // an absolute part is joined, not restarted
  EXPECT_EQ(join(Parts{"a", ".."}), ".");

  // With no parts the second argument is the result; it is the directory that relative parts start
  // from.
  EXPECT_EQ(resolve(Parts{}, "/home/u"), "/home/u");
  // The parts make "/home/u/a/b/../c/". Unlike join, resolve drops the trailing slash.
  EXPECT_EQ(resolve(Parts{"a/b", "../c/"}, "/home/u"), "/home/u/a/c");
  EXPECT_EQ(resolve(Parts{"/x", "/y", "z"}, "/home/u"), "/y/z");  // the last absolute part wins
  // The empty part neither restarts the path nor cuts off the absolute part before it.
  EXPECT_EQ(resolve(Parts{"/x", "", "z"}, "/home/u"), "/x/z");
  // Four steps up from a directory two levels deep stop at the root.
  EXPECT_EQ(resolve(Parts{"../../../.."}, "/home/u"), "/");
}

// Trailing slashes go before the last name is cut off, so "/a/b/" gives "/a" and not "/a/b". A
// relative path with one name leaves ".".
TEST(PathLogic, Dirname) {
  const Case cases[] = {
      {"", "."}, {"a", "."}, {"a/", "."}, {"a/b", "a"}, {"a//b", "a"}, {"/a", "/"},
      {"/a/b/", "/a"}, {"/", "/"}, {"//", "/"}, {"/a/b.txt", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(dirname(c.input), c.expected) << c.input;
}

TEST(PathLogic, BasenameAndExtname) {
  const Case bases[] = {{"", ""}, {"/", ""}, {"a", "a"}, {"/a/b.txt", "b.txt"}, {"/a/b/", "b"}, {"a//", "a"}};
  for (const auto& c : bases) EXPECT_EQ(basename(c.input), c.expected) << c.input;
  EXPECT_EQ(basename("/a/b.html", ".html"), "b");
  // The suffix is compared as plain text and needs no dot: "b.html" without "html" leaves "b.".
  EXPECT_EQ(basename("/a/b.html", "html"), "b.");
  EXPECT_EQ(basename("/a/.html", ".html"), ".html");  // the whole name stays
  // The trailing slash goes first, otherwise ".html" would not be at the end.
  EXPECT_EQ(basename("/a/b.html/", ".html"), "b");
  EXPECT_EQ(basename("/a/b.html", ".htm"), "b.html");

  // Leading dots do not start an extension, so ".bashrc" and "..." have none, yet "..a.b" has
  // ".b". A dot in a parent directory, as in "/a.b/c", does not count.
  const Case exts[] = {
      {"index.html", ".html"}, {"/a/b.tar.gz", ".gz"}, {"a.", "."},  {".bashrc", ""}, {"..", ""},
      {"...", ""},             {"a", ""},              {"/a.b/c", ""}, {"/a/b.c/", ".c"}, {"..a.b", ".b"},
  };
  for (const auto& c : exts) EXPECT_EQ(extname(c.input), c.expected) << c.input;
}

TEST(PathLogic, IsAbsolute) {
  EXPECT_TRUE(is_absolute("/"));
  EXPECT_TRUE(is_absolute("//x"));
  EXPECT_FALSE(is_absolute(""));
  EXPECT_FALSE(is_absolute("./x"));
  EXPECT_FALSE(is_absolute("~/x"));
}

TEST(PathLogic, BaseDirectoriesByName) {
  // The trailing slash of config must not show in the results, neither alone nor before the
  // identifier. The empty runtime stands for a directory the system does not provide.
  BaseDirs dirs{.home = "/h", .config = "/h/.config/", .data = "/h/.local/share", .cache = "/h/.cache",
                .runtime = "", .temp = "/tmp", .download = "/h/Downloads"};
  const Case cases[] = {
      {"home", "/h"},
      {"config", "/h/.config"},
      {"download", "/h/Downloads"},
      {"temp", "/tmp"},
      {"app_config", "/h/.config/org.example.app"},
      {"app_data", "/h/.local/share/org.example.app"},
      {"app_cache", "/h/.cache/org.example.app"},
      {"app_log", "/h/.local/share/org.example.app/logs"},
  };
  for (const auto& c : cases) {
    auto dir = base_directory(c.input, dirs, "org.example.app");
    // Stops the test here on an error, since the next line dereferences the result.
    ASSERT_TRUE(dir) << c.input << ": " << dir.error();
    EXPECT_EQ(*dir, c.expected) << c.input;
  }
  EXPECT_EQ(base_directory("runtime", dirs, "x").error(), "the runtime directory is not known on this system");
  // "picture" is a name the function knows but that was given no directory above, so it gets the
  // same message as runtime. "Home" below differs in case only and is an unknown name.
  EXPECT_EQ(base_directory("picture", dirs, "x").error(), "the picture directory is not known on this system");
  EXPECT_EQ(base_directory("Home", dirs, "x").error(), "unknown base directory `Home`");
  EXPECT_EQ(base_directory("app_data", dirs, "").error(), "the app_data directory needs an application identifier");
  // As a path part ".." would give "/h/.local/share/..", a directory outside data, so it is
  // refused like an empty identifier.
  EXPECT_EQ(base_directory("app_data", dirs, "..").error(), "the app_data directory needs an application identifier");
}

}  // namespace

// Installs this build tree into a throwaway root and builds its Debian
// package, then checks what a user's system would receive from either.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "selvo/app_config.hpp"
#include "support/files.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "selvo-tarnis";
// GTK names the window class after the program, first letter upper case.
constexpr const char* kWindowClass = "Selvo-tarnis";

// A PNG's width: the IHDR chunk comes first, its width big-endian at byte 16.
unsigned png_width(const std::string& bytes) {
  if (bytes.size() < 24) return 0;
  unsigned width = 0;
  for (int i = 16; i < 20; ++i) width = width << 8 | static_cast<unsigned char>(bytes[i]);
  return width;
}

// What a system gets, relative to the root, each with the source file whose
// bytes it must hold (empty: built here): the program, the desktop entry named
// after the application identifier, and every PNG packaging icon in the theme
// folder of its size. The ICO file is for other systems.
std::map<std::string, std::string> expected_files() {
  const selvo::AppConfig& config = selvo::app_config();
  std::map<std::string, std::string> files{
      {std::string("usr/bin/") + kProgram, ""},
      {"usr/share/applications/" + std::string(config.identifier) + ".desktop", ""},
  };
  for (std::string_view icon : config.bundle_icons) {
    if (!icon.ends_with(".png")) continue;
    const std::string size = std::to_string(png_width(support::read_file(std::string(icon))));
    files["usr/share/icons/hicolor/" + size + "x" + size + "/apps/" + kProgram + ".png"] = std::string(icon);
  }
  return files;
}

std::set<std::string> names_of(const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& [name, source] : files) names.insert(name);
  return names;
}

// Every non-folder entry under `root`, relative to it.
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) names.insert(fs::relative(entry.path(), root).string());
  return names;
}

// The keys of the entry's "[Desktop Entry]" group.
std::map<std::string, std::string> desktop_entry_keys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line, group;
  while (std::getline(lines, line)) {
    if (line.starts_with('[')) {
      group = line;
    } else if (group == "[Desktop Entry]" && line.find('=') != std::string::npos) {
      keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
  }
  return keys;
}

TEST(Install, PutsTheProgramItsEntryAndItsIconsInPlace) {
  support::TempDir root;
  const auto installed = support::run({SELVO_CMAKE, "--install", SELVO_BUILD_DIR, "--prefix", "/usr"},
                                      support::environment_with({{"DESTDIR", root.path().string()}}));
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

  const auto expected = expected_files();
  ASSERT_EQ(files_under(root.path()), names_of(expected));
  for (const auto& [name, source] : expected) {
    if (source.empty()) continue;
    EXPECT_EQ(support::read_file(root / name), support::read_file(source)) << name;
  }
  const auto program = fs::status(root / (std::string("usr/bin/") + kProgram)).permissions();
  EXPECT_NE(program & fs::perms::others_exec, fs::perms::none);

  const std::string entry =
      root / ("usr/share/applications/" + std::string(selvo::app_config().identifier) + ".desktop");
  const auto validated = support::run({"desktop-file-validate", entry});
  EXPECT_EQ(validated.status, 0);
  EXPECT_EQ(validated.out + validated.err, "");

  auto keys = desktop_entry_keys(support::read_file(entry));
  const std::map<std::string, std::string> wanted{
      {"Type", "Application"},
      {"Name", std::string(*selvo::app_config().product_name)},
      {"Comment", selvo::package_info().description},
      {"Exec", std::string(kProgram) + " %u"},  // a panel address as the only argument
      {"Icon", kProgram},
      {"Terminal", "false"},
      {"StartupWMClass", kWindowClass},
  };
  for (const auto& [key, value] : wanted) EXPECT_EQ(keys[key], value) << key;
  // The shell handles no URI scheme of its own.
  EXPECT_FALSE(keys.contains("MimeType"));
}

// The comma-separated package names of a relation field, versions and
// alternatives' bars ignored.
std::set<std::string> package_names(const std::string& field) {
  std::set<std::string> names;
  std::istringstream words(field);
  std::string word;
  bool at_name = true;
  while (words >> word) {
    if (at_name && word != "|") names.insert(word.substr(0, word.find_first_of(",(")));
    at_name = word == "|" || word.ends_with(',');
  }
  return names;
}

TEST(DebianPackage, CarriesOnlyTheProductWithItsDependencies) {
  support::TempDir out;
  const auto built =
      support::run({SELVO_CPACK, "-G", "DEB", "--config", std::string(SELVO_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                    out.path().string()});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(out.path()))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << built.out;

  const auto field = [&](const char* name) {
    std::string value = support::run({"dpkg-deb", "--field", deb, name}).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  EXPECT_EQ(field("Package"), kProgram);
  EXPECT_EQ(field("Version"), std::string(*selvo::app_config().version) + "-1");
  EXPECT_NE(field("Maintainer").find('<'), std::string::npos) << field("Maintainer");
  const std::string description = field("Description");
  EXPECT_EQ(description.substr(0, description.find('\n')), selvo::package_info().description);

  // Found by dpkg-shlibdeps from what the program really links.
  const auto depends = package_names(field("Depends"));
  for (const char* library : {"libwebkit2gtk-4.1-0", "libgtk-3-0", "libsoup-3.0-0", "libsecret-1-0", "libcurl4",
                              "libglib2.0-0"})
    EXPECT_TRUE(depends.contains(library)) << library << " missing from: " << field("Depends");
  const auto recommends = package_names(field("Recommends"));
  for (const char* helper : {"speech-dispatcher", "gnome-keyring"})
    EXPECT_TRUE(recommends.contains(helper)) << helper << " missing from: " << field("Recommends");

  // Contents: "perms owner/group size date time ./path" per entry.
  const auto listed = support::run({"dpkg-deb", "--contents", deb});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::set<std::string> files;
  std::istringstream lines(listed.out);
  std::string perms, owner, size, date, time, path;
  while (lines >> perms >> owner >> size >> date >> time >> path) {
    EXPECT_EQ(owner, "root/root") << path;
    if (perms.starts_with('d')) continue;
    files.insert(path.substr(2));
    if (path.substr(2) == std::string("usr/bin/") + kProgram) {
      EXPECT_EQ(perms, "-rwxr-xr-x");
    }
  }
  EXPECT_EQ(files, names_of(expected_files()));
}

}  // namespace

#pragma once
// Pure rules of self-update: installer names, chunk decoding, progress, and
// how a received installer is started.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace selvo {

inline constexpr std::size_t kMaxInstallerNameLength = 128;

// The file name to store an installer under: the part after the last '/' or
// '\', only [A-Za-z0-9._-] kept, outer dots removed. Errors: "bad installer
// name" (empty or longer than 128) and "unsupported installer kind" (the
// lower-cased name does not end in .exe, .msi, .appimage or .deb).
std::expected<std::string, std::string> sanitize_installer_name(std::string_view filename);

// Standard base64 as chunks arrive: tab, LF, CR and space are skipped, the
// first '=' ends the input, any other byte outside the alphabet is "bad
// base64"; bits of an unfinished last group are dropped.
std::expected<std::string, std::string> decode_base64(std::string_view data);

// received / total as a whole percent (halves away from zero, at most 100);
// -1 when no total was announced.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

// How to start an installer file: argv[0] is the program.
struct InstallerLaunch {
  std::vector<std::string> argv;
  bool make_executable = false;  // chmod 0755 before starting (AppImage)
};
InstallerLaunch installer_launch_plan(std::string_view path);

}  // namespace selvo

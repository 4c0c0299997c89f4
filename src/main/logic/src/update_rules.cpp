#include "selvo/update_rules.hpp"

#include <cmath>

namespace selvo {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The part after the last of `separators`.
std::string_view last_part(std::string_view text, std::string_view separators) {
  const size_t slash = text.find_last_of(separators);
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

}  // namespace

std::expected<std::string, std::string> sanitize_installer_name(std::string_view filename) {
  std::string name;
  // Both separators: the page may send a Windows path.
  for (char c : last_part(filename, "/\\")) {
    if (is_name_character(c)) name += c;
  }
  const size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) {
    name.clear();
  } else {
    name = name.substr(first, name.find_last_not_of('.') - first + 1);
  }
  if (name.empty() || name.size() > kMaxInstallerNameLength) return std::unexpected("bad installer name");
  const std::string lower = ascii_lower(name);
  for (std::string_view kind : {".exe", ".msi", ".appimage", ".deb"}) {
    if (lower.ends_with(kind)) return name;
  }
  return std::unexpected("unsupported installer kind");
}

std::expected<std::string, std::string> decode_base64(std::string_view data) {
  std::string out((data.size() / 4) * 3 + 3, '\0');  // sized once; never outgrown
  size_t written = 0;
  std::uint32_t bits = 0;
  int pending = 0;
  for (unsigned char c : data) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    if (c == '=') break;
    const int value = base64_value(c);
    if (value < 0) return std::unexpected("bad base64");
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out[written++] = static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  out.resize(written);
  return out;
}

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return percent >= 100.0 ? 100 : static_cast<std::int32_t>(percent);
}

InstallerLaunch installer_launch_plan(std::string_view path) {
  const std::string name = ascii_lower(last_part(path, "/"));
  const std::string program(path);
  if (name.ends_with(".exe") || name.ends_with(".msi")) return {{program, "/S", "/UPDATE", "/R"}, false};
  if (name.ends_with(".appimage")) return {{program}, true};
  return {{"xdg-open", program}, false};
}

}  // namespace selvo

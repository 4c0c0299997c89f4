#include "selvo/update_rules.hpp"

#include <array>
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

// Value of each byte as a base64 symbol; kNotSymbol for every other byte.
constexpr std::uint8_t kNotSymbol = 0x80;
constexpr std::array<std::uint8_t, 256> kSymbolValue = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotSymbol);
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<std::uint8_t>(i);
    table['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  return table;
}();

bool is_blank(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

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
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const size_t size = data.size();
  std::string out;
  size_t written = 0;
  bool bad = false;
  // Sized once and never outgrown: n bytes of input hold at most n * 6 / 8
  // bytes of output. resize_and_overwrite leaves the buffer unfilled.
  out.resize_and_overwrite((size / 4) * 3 + 3, [&](char* buffer, size_t) {
    auto* dest = reinterpret_cast<unsigned char*>(buffer);
    std::uint32_t bits = 0;
    int pending = 0;
    size_t i = 0;
    while (i < size) {
      // Between groups, whole groups of four symbols go at once; the first
      // blank, '=' or other byte hands over to the rules one symbol at a time.
      if (pending == 0) {
        while (i + 4 <= size) {
          const std::uint32_t a = kSymbolValue[in[i]], b = kSymbolValue[in[i + 1]], c = kSymbolValue[in[i + 2]],
                              d = kSymbolValue[in[i + 3]];
          if ((a | b | c | d) & kNotSymbol) break;
          const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
          dest[written] = static_cast<unsigned char>(group >> 16);
          dest[written + 1] = static_cast<unsigned char>(group >> 8);
          dest[written + 2] = static_cast<unsigned char>(group);
          written += 3;
          i += 4;
        }
        if (i == size) break;
      }
      const unsigned char c = in[i++];
      if (is_blank(c)) continue;
      if (c == '=') break;
      const std::uint32_t value = kSymbolValue[c];
      if (value & kNotSymbol) {
        bad = true;
        break;
      }
      bits = (bits << 6) | value;
      pending += 6;
      if (pending >= 8) {
        pending -= 8;
        dest[written++] = static_cast<unsigned char>((bits >> pending) & 0xFF);
      }
    }
    return written;
  });
  if (bad) return std::unexpected("bad base64");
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

#include "signin/dir.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "signin/text.hpp"

namespace signin {

namespace {

const char* env(const char* name) { return std::getenv(name); }

}  // namespace

bool shared_signin_enabled() {
  const char* value = env("SELVO_SHARED_SIGNIN");
  if (value == nullptr || !is_valid_utf8(value)) return true;
  return trim_white_space(value) != "0";
}

uint32_t signin_dir_hash(std::string_view home) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char b : home) hash = (hash ^ b) * 0x100000001b3ULL;
  return static_cast<uint32_t>(hash);
}

std::filesystem::path signin_dir() {
  if (const char* dir = env("SELVO_SIGNIN_DIR"); dir != nullptr && *dir != '\0') return std::filesystem::path(dir);

  std::filesystem::path base;
  if (const char* runtime = env("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    base = runtime;
  } else if (const char* tmp = env("TMPDIR"); tmp != nullptr) {
    base = tmp;
  } else {
    base = "/tmp";
  }

  const char* home = env("HOME");
  const std::string_view hashed = home != nullptr && is_valid_utf8(home) ? std::string_view(home) : std::string_view();
  char name[32];
  std::snprintf(name, sizeof name, "selvo-signin-%08x", static_cast<unsigned>(signin_dir_hash(hashed)));
  return base / name;
}

int64_t parse_signed_out_at(std::string_view text) {
  if (!is_valid_utf8(text)) return 0;
  std::string_view number = trim_white_space(text);
  const bool has_sign = number.starts_with('+') || number.starts_with('-');
  const std::string_view digits = has_sign ? number.substr(1) : number;
  if (number.starts_with('+')) number = digits;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return 0;
  return value;
}

int64_t read_signed_out_at(const SigninFolder& folder) {
  const common::UniqueFd fd = open_in_folder(folder, "signed-out-at", O_RDONLY);
  if (!fd) return 0;
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(fd.get(), buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return got < 0 ? 0 : parse_signed_out_at(text);
}

int64_t read_signed_out_at(const std::filesystem::path& dir) {
  const auto folder = open_signin_folder(dir, false);
  return folder ? read_signed_out_at(*folder) : 0;
}

}  // namespace signin

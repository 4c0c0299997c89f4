/*
 * Works out from the environment whether and where sign-in state is shared, and reads the sign-out
 * marker there. The path overload opens the folder without creating it and passes it to the folder
 * overload, which checks the file, reads a bounded amount and parses it. Failures on the way come
 * back as 0, so callers cannot tell them from a missing marker.
 */
#include "signin/dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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

// A number, a line feed and some white space at most; anything longer is
// no marker, and is never read whole.
constexpr size_t kMaxMarkerBytes = 4096;

}  // namespace

bool shared_signin_enabled() {
  const char* value = env("SELVO_SHARED_SIGNIN");
  // Sharing stays on when the variable is unset or unreadable as text; " 0 " turns it off, "00"
  // does not.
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
  // An unset or malformed HOME is hashed as empty text, so such processes still agree on one name.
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
  // from_chars takes a minus but no plus, so "+17" is parsed as "17". "+-5" fails the digit check
  // below.
  if (number.starts_with('+')) number = digits;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Out-of-range numbers are dropped, not clamped: 9223372036854775808 gives 0.
  if (error != std::errc() || end != number.data() + number.size()) return 0;
  return value;
}

int64_t read_signed_out_at(const SigninFolder& folder) {
  struct stat info {};
  const common::UniqueFd fd = open_in_folder(folder, "signed-out-at", O_RDONLY, 0, &info);
  // The status comes from the open descriptor, so it describes the very file read below.
  if (!fd || !is_own_single_file(info) || static_cast<size_t>(info.st_size) > kMaxMarkerBytes) return 0;
  // One byte past the limit tells a file that grew meanwhile.
  char text[kMaxMarkerBytes + 1];
  size_t held = 0;
  while (held < sizeof text) {
    const ssize_t got = ::read(fd.get(), text + held, sizeof text - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) break;
    held += static_cast<size_t>(got);
  }
  return held > kMaxMarkerBytes ? 0 : parse_signed_out_at(std::string_view(text, held));
}

int64_t read_signed_out_at(const std::filesystem::path& dir) {
  const auto folder = open_signin_folder(dir, false);
  return folder ? read_signed_out_at(*folder) : 0;
}

}  // namespace signin

#include "signin/forget.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "signin/dir.hpp"
#include "signin/lock.hpp"
#include "signin/record.hpp"
#include "signin/vault.hpp"

namespace signin {

namespace {

// Every step may fail silently: a marker that cannot be written only means
// other apps keep their web data.
void write_signed_out_marker(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);

  const int64_t previous = read_signed_out_at(dir);
  // Saturating: a marker already at the top cannot grow any further.
  const int64_t next = previous == std::numeric_limits<int64_t>::max() ? previous : previous + 1;
  const int64_t value = std::max(now_ms(), next);

  const int fd = ::open((dir / "signed-out-at").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string text = std::to_string(value) + "\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

std::expected<bool, SigninError> forget_everywhere(const SharedSignin& context) {
  auto lock = acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return std::unexpected(SigninError::busy());

  auto loaded = load_record(context.vault_ids);
  if (!loaded) return std::unexpected(SigninError::no_vault());
  const bool had_record = loaded->has_value();

  if (had_record) {
    // The platform's answer does not matter: the record goes either way, and
    // the reply's body is never read while the lock is held.
    nlohmann::json body{{"everywhere", true}, {"refreshToken", (*loaded)->refresh_token}};
    (void)context.client.post_json_unread("/api/auth/logout", body);
  }

  // Also without a valid record, so a damaged item does not linger.
  if (!vault_delete(context.vault_ids)) return std::unexpected(SigninError::no_vault());

  write_signed_out_marker(context.dir);
  return had_record;
}

}  // namespace signin

#include "signin/forget.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "signin/dir.hpp"
#include "signin/lock.hpp"
#include "signin/record.hpp"
#include "signin/vault.hpp"

namespace signin {

namespace {

constexpr char kMarkerName[] = "signed-out-at";

// The marker to write into. A regular file of ours with no other name is
// written in place; anything else at the name (a link of either kind, a
// FIFO, an empty folder, a file of another user) is replaced by a fresh
// file, so the value never lands anywhere else and every sign-out is seen.
common::UniqueFd open_marker(const SigninFolder& folder) {
  struct stat info {};
  common::UniqueFd fd = open_in_folder(folder, kMarkerName, O_WRONLY, 0, &info);
  if (fd && is_own_single_file(info)) return ::ftruncate(fd.get(), 0) == 0 ? std::move(fd) : common::UniqueFd();
  fd = {};
  if (::unlinkat(folder.fd(), kMarkerName, 0) != 0 && errno == EISDIR) {
    (void)::unlinkat(folder.fd(), kMarkerName, AT_REMOVEDIR);
  }
  return open_in_folder(folder, kMarkerName, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

// Every step may fail silently: a marker that cannot be written only means
// other apps keep their web data. It goes into the folder the lock was taken
// in, and only while the lock is still ours; false when it was not.
bool write_signed_out_marker(const DeviceLock& lock) {
  const SigninFolder& folder = lock.folder();
  const int64_t previous = read_signed_out_at(folder);
  // Saturating: a marker already at the top cannot grow any further.
  const int64_t next = previous == std::numeric_limits<int64_t>::max() ? previous : previous + 1;
  const int64_t value = std::max(now_ms(), next);

  if (!lock.still_held()) return false;
  const common::UniqueFd fd = open_marker(folder);
  if (!fd) return true;
  const std::string text = std::to_string(value) + "\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::expected<bool, SigninError> forget_everywhere(const SharedSignin& context) {
  auto lock = acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return std::unexpected(SigninError::busy());

  // A secret that is not text is a damaged item like any other: it is
  // deleted below with the rest. Only a store that fails stops the sign-out.
  auto loaded = load_record(context.vault_ids);
  if (!loaded && loaded.error().kind != VaultError::Kind::NotText) return std::unexpected(SigninError::no_vault());
  const bool had_record = loaded && loaded->has_value();

  if (had_record) {
    // The platform's answer does not matter: the record goes either way, and
    // the reply's body is never read while the lock is held.
    nlohmann::json body{{"everywhere", true}, {"refreshToken", (*loaded)->refresh_token}};
    (void)context.client.post_json_unread("/api/auth/logout", body);
  }

  // Also without a valid record, so a damaged item does not linger.
  if (const auto deleted = vault_delete(context.vault_ids, while_held(*lock)); !deleted) {
    return std::unexpected(withheld(deleted) ? SigninError::busy() : SigninError::no_vault());
  }

  if (!write_signed_out_marker(*lock)) return std::unexpected(SigninError::busy());
  return had_record;
}

}  // namespace signin

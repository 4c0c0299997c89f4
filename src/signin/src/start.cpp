#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "context.hpp"
#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"
#include "signin/folder.hpp"
#include "signin/handoff.hpp"
#include "signin/lock.hpp"
#include "signin/record.hpp"
#include "signin/vault.hpp"

namespace selvo::signin_app {

namespace {

// Why the start leaves the panel to its own sign-in.
enum class StartFallback { NoRecord, Refused, Offline, Busy, NoVault };

std::string_view word(StartFallback fallback) {
  switch (fallback) {
    case StartFallback::NoRecord:
      return "no-record";
    case StartFallback::Refused:
      return "refused";
    case StartFallback::Offline:
      return "offline";
    case StartFallback::Busy:
      return "busy";
    case StartFallback::NoVault:
      return "no-vault";
  }
  return "offline";
}

struct Refreshed {
  std::string token;
  std::string refresh_token;
};

// Every change of the record is made only while the lock is still ours: a
// peer that took it over (this process frozen past the stale age) may have
// signed out meanwhile. Then nothing is changed and the start is "busy".
//
// After a refusal the record is spent; whether it could be deleted does not
// change the outcome, unless the lock was lost first.
StartFallback delete_refused(const signin::SharedSignin& context, const signin::DeviceLock& lock) {
  const auto deleted = signin::vault_delete(context.vault_ids, signin::while_held(lock));
  return signin::withheld(deleted) ? StartFallback::Busy : StartFallback::Refused;
}

// Rotates the refresh token. Only a 401/403 deletes the record: anything else
// may be a passing outage, and the record must survive it.
std::expected<Refreshed, StartFallback> refresh(const signin::SharedSignin& context, const signin::DeviceLock& lock,
                                                const std::string& refresh_token) {
  auto reply = context.client.post_json("/api/auth/refresh", nlohmann::json{{"refreshToken", refresh_token}});
  if (!reply) return std::unexpected(StartFallback::Offline);
  auto value = signin::read_json_reply(std::move(*reply));
  if (!value) {
    if (value.error() != signin::NetError::Refused) return std::unexpected(StartFallback::Offline);
    return std::unexpected(delete_refused(context, lock));
  }
  if (!value->is_object()) return std::unexpected(StartFallback::Offline);
  const auto token = value->find("token");
  const auto rotated = value->find("refreshToken");
  if (token == value->end() || rotated == value->end() || !token->is_string() || !rotated->is_string()) {
    return std::unexpected(StartFallback::Offline);
  }
  return Refreshed{token->get<std::string>(), rotated->get<std::string>()};
}

// Everything between taking and releasing the device lock; the lock goes
// when this returns, before anyone logs.
std::expected<std::string, StartFallback> hand_off(const signin::SharedSignin& context,
                                                   const std::string& start_url) {
  auto lock = signin::acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return std::unexpected(StartFallback::Busy);

  auto loaded = signin::load_record(context.vault_ids);
  if (!loaded) return std::unexpected(StartFallback::NoVault);
  if (!loaded->has_value()) return std::unexpected(StartFallback::NoRecord);
  const signin::SharedRecord& record = **loaded;

  auto refreshed = refresh(context, *lock, record.refresh_token);
  if (!refreshed) return std::unexpected(refreshed.error());

  // The rotated token is stored before the ticket is asked for: the old one
  // is spent already.
  auto rotated = signin::new_shared_record(record.user_id, refreshed->refresh_token);
  if (!rotated) return std::unexpected(StartFallback::NoVault);
  const auto written =
      signin::vault_write(context.vault_ids, signin::serialize_shared_record(*rotated), signin::while_held(*lock));
  if (!written) return std::unexpected(signin::withheld(written) ? StartFallback::Busy : StartFallback::NoVault);

  auto ticket = signin::mint_ticket(context.client, refreshed->token);
  if (!ticket) {
    if (ticket.error() != signin::NetError::Refused) return std::unexpected(StartFallback::Offline);
    return std::unexpected(delete_refused(context, *lock));
  }
  return signin::session_url(context.client.app_host_origin(), *ticket, signin::sanitize_next(start_url));
}

}  // namespace

std::string start_shared_signin(const Settings& settings, const std::string& start_url) {
  // The setup hook checks this too; calling the start anyway must not touch
  // the lock, the store, the network or the baseline.
  if (!signin::shared_signin_enabled()) {
    log_line("start: off");
    return start_url;
  }
  const signin::SharedSignin context = make_context(settings);
  // The watcher's baseline, taken on every enabled start whatever follows.
  last_seen_signout.exchange(signin::read_signed_out_at(context.dir));
  // A folder that is not ours alone is never used; saying why beats "busy".
  if (const auto problem = signin::signin_folder_problem(context.dir)) {
    log_line("start: own sign-in (" + *problem + ")");
    return start_url;
  }

  auto address = hand_off(context, start_url);
  if (!address) {
    log_line("start: own sign-in (" + std::string(word(address.error())) + ")");
    return start_url;
  }
  log_line("start: shared session \u2192 ticket hand-off");
  return std::move(*address);
}

}  // namespace selvo::signin_app

#include "jobs.hpp"

#include "context.hpp"
#include "signin/forget.hpp"
#include "signin/lock.hpp"
#include "signin/record.hpp"
#include "signin/text.hpp"
#include "signin/vault.hpp"

namespace selvo::signin_app {

namespace {

using Outcome = std::expected<void, std::string>;

std::unexpected<std::string> failure(const signin::SigninError& error) { return std::unexpected(error.word()); }

std::unexpected<std::string> failure(signin::NetError error) { return failure(signin::SigninError::from(error)); }

// The record is written only while the lock is still this job's: a peer
// that took it over (this process frozen past the stale age) may have signed
// out meanwhile.
Outcome store_session(const signin::SharedSignin& context, const signin::DeviceLock& lock, std::string_view ticket) {
  auto session = signin::redeem_ticket(context.client, ticket);
  if (!session) return failure(session.error());
  auto record = signin::new_shared_record(session->user_id, session->refresh_token);
  if (!record) return failure(signin::SigninError::no_vault());
  const auto written =
      signin::vault_write(context.vault_ids, signin::serialize_shared_record(*record), signin::while_held(lock));
  if (!written) {
    return failure(signin::withheld(written) ? signin::SigninError::busy() : signin::SigninError::no_vault());
  }
  return {};
}

enum class Source { AccessToken, Ticket };

// Mint and adopt differ only in where the ticket comes from.
JobResult write_record_job(const signin::SharedSignin& context, Source source, std::string_view input) {
  const std::string_view name = source == Source::AccessToken ? "mint" : "adopt";
  const Outcome outcome = [&]() -> Outcome {
    if (signin::trim_white_space(input).empty()) {
      return std::unexpected(std::string(source == Source::AccessToken ? "bad-token" : "bad-ticket"));
    }
    auto lock = signin::acquire_device_lock(context.dir, context.lock_wait);
    if (!lock) return failure(signin::SigninError::busy());
    if (source == Source::Ticket) return store_session(context, *lock, input);
    // The token goes out exactly as the page gave it.
    auto ticket = signin::mint_ticket(context.client, input);
    if (!ticket) return failure(ticket.error());
    return store_session(context, *lock, *ticket);
  }();  // the lock is released here, before the line is written

  if (!outcome) {
    log_line(std::string(name) + ": " + outcome.error());
    return std::unexpected(outcome.error());
  }
  log_line(std::string(name) + ": shared record written");
  return true;
}

}  // namespace

JobResult mint_shared_record(const signin::SharedSignin& context, std::string_view access) {
  return write_record_job(context, Source::AccessToken, access);
}

JobResult adopt_shared_record(const signin::SharedSignin& context, std::string_view ticket) {
  return write_record_job(context, Source::Ticket, ticket);
}

JobResult forget_shared_record(const signin::SharedSignin& context) {
  const auto removed = signin::forget_everywhere(context);  // holds and releases the lock itself
  if (!removed) {
    const std::string word = removed.error().word();
    log_line("forget: " + word);
    return std::unexpected(word);
  }
  log_line(*removed ? "forget: record removed" : "forget: no record");
  return *removed;
}

}  // namespace selvo::signin_app

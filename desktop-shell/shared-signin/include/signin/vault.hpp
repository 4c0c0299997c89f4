#pragma once

// The one Secret Service item that every desktop app of the platform shares.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "signin/record.hpp"

namespace signin {

struct VaultIds {
  std::string service;
  std::string account;
};

VaultIds default_vault_ids();

// An opened connection to the desktop's default secret store, bound to one
// item's names. Opening does not look the item up.
class VaultEntry {
 public:
  struct Store;
  VaultEntry(VaultIds ids, std::shared_ptr<Store> store);
  ~VaultEntry();
  VaultEntry(VaultEntry&&) noexcept;
  VaultEntry& operator=(VaultEntry&&) noexcept;

  const VaultIds& ids() const { return ids_; }
  Store& store() const { return *store_; }

 private:
  VaultIds ids_;
  std::shared_ptr<Store> store_;
};

// Why a call on the item did not succeed.
struct VaultError {
  enum class Kind {
    Store,     // the store cannot be reached, or refused
    NotText,   // the item's secret is not UTF-8 text
    Withheld,  // the caller's last check said no: nothing was changed
  };
  Kind kind;
  std::string text;  // the store's own description; never shown to users
};

std::expected<VaultEntry, std::string> vault_entry(const VaultIds& ids);

// A valid record, no record (missing item or invalid content), or an error
// (NotText for a secret that is not UTF-8 text). Reading never changes the
// item.
std::expected<std::optional<SharedRecord>, VaultError> load_record(const VaultIds& ids);

// Asked right before each change of the store, once all that goes before it
// is done: a writer under the device lock checks there that the lock is
// still its own. On false that change and all after it are not made.
using BeforeChange = std::function<bool()>;

// Stores `text` as the item's secret, creating the item or replacing its secret.
std::expected<void, VaultError> vault_write(const VaultIds& ids, std::string_view text,
                                            const BeforeChange& before_change = {});

// Deletes every item of the service and account (with or without "target"),
// whatever its secret holds; none at all counts as success.
std::expected<void, VaultError> vault_delete(const VaultIds& ids, const BeforeChange& before_change = {});

// Whether a change failed only because its caller's check said no.
inline bool withheld(const std::expected<void, VaultError>& change) {
  return !change && change.error().kind == VaultError::Kind::Withheld;
}

}  // namespace signin

#pragma once

// The one Secret Service item that every desktop app of the platform shares.

#include <expected>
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

std::expected<VaultEntry, std::string> vault_entry(const VaultIds& ids);

// A valid record, no record (missing item or invalid content), or the store's
// own error text (also for a secret that is not UTF-8 text). Reading never
// changes the item.
std::expected<std::optional<SharedRecord>, std::string> load_record(const VaultIds& ids);

// Stores `text` as the item's secret, creating the item or replacing its secret.
std::expected<void, std::string> vault_write(const VaultIds& ids, std::string_view text);

// Deletes every item of the service and account (with or without "target");
// none at all counts as success.
std::expected<void, std::string> vault_delete(const VaultIds& ids);

}  // namespace signin

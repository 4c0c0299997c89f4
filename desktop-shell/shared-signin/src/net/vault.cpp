/*
 * Keeps the sign-in record as a secret in the desktop's Secret Service, using libsecret. Loading,
 * writing and deleting each open their own entry, search by attributes and then act on what was
 * found. Writing and deleting also consult the caller's callback just before each change, and a
 * refusal ends the call with a Withheld error. The libsecret calls are synchronous and get no
 * cancellable, so the calling thread blocks until the service answers.
 */
#include "signin/vault.hpp"

#include <libsecret/secret.h>

#include "signin/text.hpp"

namespace signin {

// Owns one reference to the service and drops it on destruction. Copying is disabled because two
// copies would drop that same reference twice.
struct VaultEntry::Store {
  explicit Store(SecretService* opened) : service(opened) {}
  ~Store() { g_clear_object(&service); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  SecretService* service;
};

VaultEntry::VaultEntry(VaultIds ids, std::shared_ptr<Store> store) : ids_(std::move(ids)), store_(std::move(store)) {}
VaultEntry::~VaultEntry() = default;
VaultEntry::VaultEntry(VaultEntry&&) noexcept = default;
VaultEntry& VaultEntry::operator=(VaultEntry&&) noexcept = default;

namespace {

// New items carry this value and find_item() looks for it first. After a change here, existing
// items would be found only by its second search.
constexpr const char* kTarget = "default";
constexpr const char* kApplication = "selvo-shared-signin";
constexpr const char* kClientVersion = "0.1.0";

// Items are found by their attributes alone, so items that other clients
// wrote under another schema name (or none) match too.
const SecretSchema* item_schema() {
  // Static because callers receive a pointer to it. The entry with the null name ends the
  // attribute list.
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// The table releases its keys and values with g_free, so every string put in must be a heap copy;
// a bare literal would be freed with the table. Leaving out the target widens the search, since an
// item matches when it has at least the attributes given.
Attributes lookup_attributes(const VaultIds& ids, bool with_target) {
  Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(ids.service.c_str()));
  g_hash_table_insert(attributes.get(), g_strdup("username"), g_strdup(ids.account.c_str()));
  if (with_target) g_hash_table_insert(attributes.get(), g_strdup("target"), g_strdup(kTarget));
  return attributes;
}

// The fallback covers a call that failed without setting an error.
std::string error_text(const GError* error, const char* fallback) {
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string(fallback);
}

std::unexpected<VaultError> store_error(const GError* error, const char* fallback) {
  return std::unexpected(VaultError{VaultError::Kind::Store, error_text(error, fallback)});
}

std::unexpected<VaultError> store_error(std::string text) {
  return std::unexpected(VaultError{VaultError::Kind::Store, std::move(text)});
}

// An empty callback counts as consent.
bool may_change(const BeforeChange& before_change) { return !before_change || before_change(); }

std::unexpected<VaultError> withheld() {
  return std::unexpected(VaultError{VaultError::Kind::Withheld, "the change was withheld"});
}

// Frees the list and drops the reference held on each item, so item pointers taken from it must
// not outlive it.
struct ItemListDeleter {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;

// The item matching service, username and target, else one matching service
// and username alone; none when neither exists.
std::expected<SecretItem*, VaultError> find_item(const VaultEntry& entry, ItemList& keep) {
  // The returned item is borrowed from keep, so the caller must hold keep for as long as it uses
  // the pointer. The narrower search goes first so that an item with the target wins over one
  // without.
  for (const bool with_target : {true, false}) {
    Attributes attributes = lookup_attributes(entry.ids(), with_target);
    g_autoptr(GError) error = nullptr;
    // Without SECRET_SEARCH_ALL the search returns at most one item. Loading secrets here is what
    // lets load_record() read the value without another request.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    keep.reset(secret_service_search_sync(entry.store().service, item_schema(), attributes.get(), flags, nullptr,
                                          &error));
    // An empty list means either no match or a failure, so the error has to be tested before the
    // list.
    if (error != nullptr) return store_error(error, "secret store search failed");
    if (keep) return static_cast<SecretItem*>(keep->data);
  }
  return nullptr;
}

}  // namespace

// Items are looked up by these two strings; changing either one leaves items already stored under
// the old pair out of reach.
VaultIds default_vault_ids() { return VaultIds{.service = "selvo.desktop.signin", .account = "shared"}; }

std::expected<VaultEntry, std::string> vault_entry(const VaultIds& ids) {
  g_autoptr(GError) error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return std::unexpected(error_text(error, "secret store unavailable"));
  // The reference returned by secret_service_get_sync passes to the Store, which releases it.
  return VaultEntry(ids, std::make_shared<VaultEntry::Store>(service));
}

// An empty optional stands both for no item and for text that is not a valid record; callers
// cannot tell the two apart. Store failures and bytes that are not UTF-8 come back as errors
// instead.
std::expected<std::optional<SharedRecord>, VaultError> load_record(const VaultIds& ids) {
  auto entry = vault_entry(ids);
  if (!entry) return store_error(entry.error());
  ItemList keep;
  auto item = find_item(*entry, keep);
  if (!item) return std::unexpected(item.error());
  if (*item == nullptr) return std::optional<SharedRecord>();

  g_autoptr(SecretValue) value = secret_item_get_secret(*item);
  if (value == nullptr) return store_error("secret store returned no secret");
  // All of the secret's bytes, so a NUL inside cannot cut a damaged text
  // down to a valid one; bytes that are not UTF-8 are no text at all.
  gsize length = 0;
  // The bytes belong to value, so text is valid only while value lives; the parsed record holds
  // its own strings.
  const gchar* bytes = secret_value_get(value, &length);
  const std::string_view text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!is_valid_utf8(text)) return std::unexpected(VaultError{VaultError::Kind::NotText, "secret is not text"});
  return parse_shared_record(text);
}

// Replaces the secret of an item that is already there, or else creates one. The text is stored as
// given, without checking that it parses as a record.
std::expected<void, VaultError> vault_write(const VaultIds& ids, std::string_view text,
                                            const BeforeChange& before_change) {
  auto entry = vault_entry(ids);
  if (!entry) return store_error(entry.error());
  ItemList keep;
  auto item = find_item(*entry, keep);
  if (!item) return std::unexpected(item.error());

  g_autoptr(SecretValue) value = secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
  g_autoptr(GError) error = nullptr;
  if (*item != nullptr) {
    // Asked after the search, which may wait a long time on an unlock prompt; an answer obtained
    // before it could be out of date by now.
    if (!may_change(before_change)) return withheld();
    if (!secret_item_set_secret_sync(*item, value, nullptr, &error)) {
      return store_error(error, "secret store refused the secret");
    }
    // Only the secret was replaced: an item found without a target still has none.
    return {};
  }

  // Includes the target, so the first search of find_item() will match the new item.
  Attributes attributes = lookup_attributes(ids, true);
  g_hash_table_insert(attributes.get(), g_strdup("application"), g_strdup(kApplication));
  g_autofree char* label = g_strdup_printf("%s@%s:%s (%s v%s)", ids.account.c_str(), ids.service.c_str(), kTarget,
                                           kApplication, kClientVersion);
  if (!may_change(before_change)) return withheld();
  // No schema here, so the item carries exactly the four shared attributes.
  if (!secret_service_store_sync(entry->store().service, nullptr, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                 label, value, nullptr, &error)) {
    return store_error(error, "secret store refused the item");
  }
  return {};
}

// Finding nothing counts as success, so deleting twice is fine.
std::expected<void, VaultError> vault_delete(const VaultIds& ids, const BeforeChange& before_change) {
  auto entry = vault_entry(ids);
  if (!entry) return store_error(entry.error());
  // Every item of the service and account, with or without "target", so no
  // second item keeps the sign-in alive.
  Attributes attributes = lookup_attributes(ids, false);
  g_autoptr(GError) error = nullptr;
  // SECRET_SEARCH_ALL is needed to get more than one match back. The secrets are not loaded, as
  // deletion has no use for them.
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
  ItemList items(
      secret_service_search_sync(entry->store().service, item_schema(), attributes.get(), flags, nullptr, &error));
  if (error != nullptr) return store_error(error, "secret store search failed");
  for (GList* at = items.get(); at != nullptr; at = at->next) {
    // Asked again for each item, as each deletion takes time. Stopping midway undoes nothing: with
    // three items and a refusal at the second, the first is gone and two remain.
    if (!may_change(before_change)) return withheld();
    if (!secret_item_delete_sync(static_cast<SecretItem*>(at->data), nullptr, &error)) {
      return store_error(error, "secret store refused the deletion");
    }
  }
  return {};
}

}  // namespace signin

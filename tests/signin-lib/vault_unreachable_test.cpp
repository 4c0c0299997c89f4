// With no Secret Service reachable every store operation is an error, never
// "no record".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "signin/vault.hpp"

namespace {

TEST(VaultUnreachable, EveryOperationFails) {
  // Set before anything in this process has opened a bus connection.
  const std::string dead = std::string("unix:path=") + std::getenv("TMPDIR") + "/no-such-bus";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", dead.c_str(), 1);
  const auto ids = signin::default_vault_ids();

  const auto loaded = signin::load_record(ids);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_FALSE(loaded.error().text.empty());
  EXPECT_FALSE(signin::vault_write(ids, "x").has_value());
  EXPECT_FALSE(signin::vault_delete(ids).has_value());
  EXPECT_FALSE(signin::vault_entry(ids).has_value());
}

}  // namespace

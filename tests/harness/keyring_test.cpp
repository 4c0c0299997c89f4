// The test world's private session bus has an unlocked Secret Service.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace {

const SecretSchema* probe_schema() {
  // The null name ends the attribute list. Static storage keeps the returned pointer valid after
  // the function ends.
  static const SecretSchema schema = {
      "org.example.HarnessProbe",
      SECRET_SCHEMA_NONE,
      {{"probe", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

TEST(Harness, SecretServiceStoresReadsAndDeletes) {
  g_autoptr(GError) error = nullptr;
  // Attributes follow as name and value pairs up to the closing nullptr; the lookups and the clear
  // must pass the same pair to find this item.
  ASSERT_TRUE(secret_password_store_sync(probe_schema(), SECRET_COLLECTION_DEFAULT, "harness probe", "s3cret",
                                         nullptr, &error, "probe", "one", nullptr))
      << (error ? error->message : "");

  g_autofree char* read = secret_password_lookup_sync(probe_schema(), nullptr, &error, "probe", "one", nullptr);
  // A lookup returns null both on failure and when nothing matches, so the error is checked first.
  // The message is streamed only if the assertion fails, so a null error is never dereferenced.
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read, "s3cret");

  EXPECT_TRUE(secret_password_clear_sync(probe_schema(), nullptr, &error, "probe", "one", nullptr));
  g_autofree char* gone = secret_password_lookup_sync(probe_schema(), nullptr, &error, "probe", "one", nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(gone, nullptr);
}

}  // namespace

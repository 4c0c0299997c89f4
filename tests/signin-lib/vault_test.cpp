// Runs on a private session bus with an unlocked gnome-keyring.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "signin/record.hpp"
#include "signin/vault.hpp"

extern char** environ;

namespace {

// The status stays -1 when no child could be started, and is also -1 when the child did not exit
// normally. Otherwise it is the exit code.
struct Ran {
  int status = -1;
  std::string out;
};

// Runs a command with `input` on its standard input and collects its output.
Ran run(std::vector<std::string> argv, const std::string& input = {}) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);  // secret-tool lists attributes there
  // The child must not keep the write end of its own input, or it would wait forever for that
  // input to end.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  // These pointers lead into the strings of argv, which must stay unchanged until the spawn.
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // From here the parent gives up the child's pipe ends. While it held the write end of the output
  // open, the read loop below would never see the end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  Ran result;
  if (spawned == 0) {
    // All input goes out before any output is read, so this suits short inputs: a child that fills
    // its output pipe before reading would block both sides.
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) result.status = -2;
  }
  ::close(in[1]);
  char buffer[4096];
  // Drained before the wait, because a child stuck on a full pipe would never exit. The loop ends
  // once the write ends are closed.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
  ::close(out[0]);
  if (spawned != 0) return result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The names of the "attribute.NAME = value" lines that secret-tool lists.
std::set<std::string> attribute_names(const std::string& listing) {
  std::set<std::string> names;
  const std::string prefix = "attribute.";
  for (size_t at = 0; (at = listing.find(prefix, at)) != std::string::npos;) {
    // Only a name at the start of a line counts; the same word inside a value is stepped over.
    if (at != 0 && listing[at - 1] != '\n') {
      at += prefix.size();
      continue;
    }
    const size_t start = at + prefix.size();
    // In "attribute.target = default" the name starts at 10 and the separator is at 16, which
    // gives "target". Repeats from several items merge in the set.
    const size_t end = listing.find(" = ", start);
    if (end == std::string::npos) break;
    names.insert(listing.substr(start, end - start));
    at = end;
  }
  return names;
}

Ran secret_tool_lookup() {
  // Standard error is collected too, so comparing the output with a secret also requires that the
  // tool printed no message.
  return run({"secret-tool", "lookup", "service", "selvo.desktop.signin", "username", "shared"});
}

const std::string kToken = "rotated-token-0123456789";

// The tests all work on the same keyring item, so each starts and ends by deleting it. They must
// not run side by side on one keyring.
class Vault : public ::testing::Test {
 protected:
  // Deleting succeeds when there is no item, so a failure here means that the store itself does
  // not work, and the test body is then skipped.
  void SetUp() override { ASSERT_TRUE(signin::vault_delete(ids_).has_value()); }
  void TearDown() override { (void)signin::vault_delete(ids_); }
  const signin::VaultIds ids_ = signin::default_vault_ids();
};

TEST_F(Vault, DefaultNames) {
  // The secret-tool calls in these tests spell the names out, so a changed default would have them
  // look at a different item from the library.
  EXPECT_EQ(ids_.service, "selvo.desktop.signin");
  EXPECT_EQ(ids_.account, "shared");
}

TEST_F(Vault, MissingItemIsNoRecordAndDeletingItSucceeds) {
  const auto loaded = signin::load_record(ids_);
  // There are two layers to a load: the outer one fails when the store does, and the inner one is
  // empty when there is no usable record.
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(signin::vault_delete(ids_).has_value());
}

TEST_F(Vault, WrittenItemIsSeenBySecretToolWithItsAttributes) {
  const auto record = signin::new_shared_record("user-7", kToken);
  ASSERT_TRUE(record);
  const std::string text = signin::serialize_shared_record(*record);
  ASSERT_TRUE(signin::vault_write(ids_, text).has_value());

  const Ran lookup = secret_tool_lookup();
  EXPECT_EQ(lookup.status, 0);
  // Read back by another client, the secret must be the serialized text byte for byte.
  EXPECT_EQ(lookup.out, text);

  const Ran search = run({"secret-tool", "search", "--all", "service", "selvo.desktop.signin", "username", "shared"});
  EXPECT_NE(search.out.find("attribute.target = default"), std::string::npos) << search.out;
  EXPECT_NE(search.out.find("attribute.application = "), std::string::npos) << search.out;
  // Exactly the four shared attributes. (Whether secret-tool also prints a
  // "schema" line depends on when the keyring's item type property arrives.)
  EXPECT_EQ(attribute_names(search.out),
            (std::set<std::string>{"application", "service", "target", "username"}))
      << search.out;

  const auto loaded = signin::load_record(ids_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
  EXPECT_EQ(*loaded, record);
}

TEST_F(Vault, WritingAgainReplacesTheSecretOfTheOneItem) {
  // vault_write stores any text, whether or not it is a record; checking is left to loading.
  ASSERT_TRUE(signin::vault_write(ids_, "first").has_value());
  ASSERT_TRUE(signin::vault_write(ids_, "second").has_value());
  EXPECT_EQ(secret_tool_lookup().out, "second");
  const Ran search = run({"secret-tool", "search", "--all", "service", "selvo.desktop.signin", "username", "shared"});
  size_t items = 0;
  // Each item lists its service once, so the hits count the items. Stepping on by one keeps the
  // search from finding the same hit again.
  for (size_t at = 0; (at = search.out.find("attribute.service", at)) != std::string::npos; ++at) ++items;
  EXPECT_EQ(items, 1u) << search.out;
}

TEST_F(Vault, ItemWithoutTargetFromAnotherClientIsReadAndDeleted) {
  const std::string text = R"({"v":1,"user_id":"other-app","refresh_token":")" + kToken + R"(","updated_at":5})";
  // Planted with two attributes only, so loading and deleting must not insist on the target that
  // vault_write adds.
  ASSERT_EQ(run({"secret-tool", "store", "--label", "other", "service", "selvo.desktop.signin", "username", "shared"},
                text)
                .status,
            0);
  const auto loaded = signin::load_record(ids_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->user_id, "other-app");
  EXPECT_EQ((*loaded)->updated_at, 5);

  ASSERT_TRUE(signin::vault_delete(ids_).has_value());
  // secret-tool exits with 1 when it finds no item.
  EXPECT_EQ(secret_tool_lookup().status, 1);
}

// Every item of the record's service and account goes, whatever else it
// carries; the same account under another service stays. (The keyring
// replaces an item whose attributes a new one repeats, so the item with
// fewer attributes is planted first.)
TEST_F(Vault, DeleteRemovesEveryItemOfTheRecord) {
  const std::string text = R"({"v":1,"user_id":"u","refresh_token":")" + kToken + "\"}";
  const std::vector<std::vector<std::string>> planted = {
      {"service", "selvo.desktop.signin", "username", "shared"},
      {"service", "selvo.desktop.signin", "username", "shared", "target", "default", "application", "older-app"},
      {"service", "selvo.desktop.other", "username", "shared"},
  };
  for (const auto& attributes : planted) {
    std::vector<std::string> argv = {"secret-tool", "store", "--label", "planted"};
    argv.insert(argv.end(), attributes.begin(), attributes.end());
    ASSERT_EQ(run(argv, text).status, 0);
  }
  const auto items_of = [](const std::string& service) {
    const Ran found = run({"secret-tool", "search", "--all", "service", service, "username", "shared"});
    size_t count = 0;
    for (size_t at = 0; (at = found.out.find("attribute.service = ", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  // Shows that the second item did not replace the first; with one item left, the deletion below
  // would prove little.
  ASSERT_EQ(items_of("selvo.desktop.signin"), 2u);

  ASSERT_TRUE(signin::vault_delete(ids_).has_value());
  EXPECT_EQ(items_of("selvo.desktop.signin"), 0u);
  EXPECT_EQ(items_of("selvo.desktop.other"), 1u);
  (void)run({"secret-tool", "clear", "service", "selvo.desktop.other", "username", "shared"});
}

// A secret is read as all of its bytes: a NUL cannot hide what follows it,
// and bytes that are not UTF-8 are a failure of the store, not "no record".
TEST_F(Vault, SecretIsReadWholeAndMustBeText) {
  // Has no updated_at, which the record form allows.
  const std::string good = R"({"v":1,"user_id":"u","refresh_token":")" + kToken + "\"}";
  ASSERT_TRUE(signin::vault_write(ids_, good).has_value());
  ASSERT_TRUE(signin::load_record(ids_).value().has_value()) << "the fixture itself loads";
  struct Case {
    std::string text;
    bool error;
  };
  // Were reading to stop at a NUL, the first two would load as the good record. The third has its
  // NUL inside the key "user_id", after ten bytes. A NUL is valid UTF-8, so these three are text
  // without a record; 0xFF never occurs in UTF-8, and 0xC3 needs a continuation byte, not a brace.
  const Case cases[] = {
      {good + std::string(1, '\0'), false},
      {good + std::string(1, '\0') + "x", false},
      {good.substr(0, 10) + std::string(1, '\0') + good.substr(10), false},
      {good + "\xFF", true},
      {"\xC3" + good, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(signin::vault_write(ids_, c.text).has_value());
    const auto loaded = signin::load_record(ids_);
    EXPECT_EQ(!loaded.has_value(), c.error) << c.text.size();
    if (loaded) {
      EXPECT_FALSE(loaded->has_value()) << c.text.size();
    } else {
      EXPECT_EQ(loaded.error().kind, signin::VaultError::Kind::NotText) << c.text.size();
    }
  }
}

// The check a writer makes right before each change: on "no" the item is
// neither made, nor changed, nor deleted.
TEST_F(Vault, AChangeTheLastCheckWithholdsIsNotMade) {
  const auto no = [] { return false; };
  // With no item yet this tries the creating path; the same check is tried again below on
  // replacing and deleting.
  auto written = signin::vault_write(ids_, "first", no);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, signin::VaultError::Kind::Withheld);
  EXPECT_EQ(secret_tool_lookup().status, 1) << "no item was made";

  int asked = 0;
  // Counts its calls while agreeing, which shows that one write asks exactly once.
  ASSERT_TRUE(signin::vault_write(ids_, "first", [&] { return ++asked > 0; }));
  EXPECT_EQ(asked, 1);
  written = signin::vault_write(ids_, "second", no);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, signin::VaultError::Kind::Withheld);
  const auto deleted = signin::vault_delete(ids_, no);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind, signin::VaultError::Kind::Withheld);
  // The value from the one permitted write has outlived both the refused replacement and the
  // refused deletion.
  EXPECT_EQ(secret_tool_lookup().out, "first");
}

TEST_F(Vault, InvalidContentIsNoRecordAndStaysInPlace) {
  const std::string text = R"({"v":2,"user_id":"a","refresh_token":")" + kToken + "\"}";
  ASSERT_TRUE(signin::vault_write(ids_, text).has_value());
  const auto loaded = signin::load_record(ids_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
  EXPECT_FALSE(loaded->has_value());
  // Loading leaves alone what it cannot use: the unsupported version is still there, unchanged.
  EXPECT_EQ(secret_tool_lookup().out, text);
}

}  // namespace

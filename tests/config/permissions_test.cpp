/*
 * Checks the permission manifests of the shell and the framework, and how references to them
 * resolve to command names. The helpers recompute each identifier from its command, so the naming
 * rule is tested over whole manifests and not on samples. Counts for each area are then added up
 * to totals. The final tests run references through fw::resolve_permissions and look at the
 * allowed and denied lists it returns. These figures tie in with the access table, whose command
 * list comes from the same manifests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "fw/permissions.hpp"
#include "selvo/permissions.hpp"

namespace {

// "allow-"/"deny-" + the command's own name (after its area) with '_' -> '-'.
std::string expected_identifier(std::string_view prefix, std::string_view command) {
  // Cuts off the area if there is one: "window.set_size" becomes "set_size" and then "set-size",
  // while "tts_stop" has no dot and is taken from its start.
  std::string name(command.substr(command.find('.') == std::string_view::npos ? 0 : command.find('.') + 1));
  std::ranges::replace(name, '_', '-');
  return std::string(prefix) + name;
}

// Each permission names exactly one command, under the identifier rule.
void expect_one_command_each(const fw::PermissionManifest& m) {
  for (const fw::Permission& p : m.permissions) {
    const bool allow = p.identifier.starts_with("allow-");
    // Exactly one of the two lists holds one command, which makes the [0] below valid. A fatal
    // failure leaves this helper only; the calling test carries on.
    ASSERT_EQ(p.allow.size() + p.deny.size(), 1u) << p.identifier;
    ASSERT_EQ(p.allow.size(), allow ? 1u : 0u) << p.identifier;
    const std::string_view command = allow ? p.allow[0] : p.deny[0];
    EXPECT_EQ(p.identifier, expected_identifier(allow ? "allow-" : "deny-", command));
    EXPECT_FALSE(p.description || p.scope || p.platforms || p.version) << p.identifier;
  }
  EXPECT_TRUE(std::ranges::is_sorted(m.permissions, {}, &fw::Permission::identifier)) << m.key;
  // Comparing neighbours is enough to rule out duplicates because the list was just checked to be
  // sorted.
  EXPECT_TRUE(std::ranges::adjacent_find(m.permissions, {}, &fw::Permission::identifier) == m.permissions.end());
}

TEST(OwnManifest, FortyPermissionsForTwentyCommands) {
  const fw::PermissionManifest& own = selvo::own_manifest();
  EXPECT_EQ(own.key, fw::app_manifest_key);
  EXPECT_FALSE(own.default_set);
  EXPECT_TRUE(own.sets.empty());
  // 20 commands with an allow and a deny permission each. In sorted order the allow- half fills 0
  // to 19 and the deny- half 20 to 39, which the positions below rely on.
  ASSERT_EQ(own.permissions.size(), 40u);
  EXPECT_EQ(own.permissions.front().identifier, "allow-pexa-devtools");
  EXPECT_EQ(own.permissions[19].identifier, "allow-tts-stop");
  EXPECT_EQ(own.permissions[20].identifier, "deny-pexa-devtools");
  EXPECT_EQ(own.permissions.back().identifier, "deny-tts-stop");
  expect_one_command_each(own);

  // Every underscore turns into a hyphen, not only the first.
  const fw::Permission* here = own.find_permission("allow-selvo-signin-forget-here");
  ASSERT_TRUE(here);
  ASSERT_EQ(here->allow.size(), 1u);
  EXPECT_EQ(here->allow[0], "selvo_signin_forget_here");
  // The identifier has to be given in its hyphen form; spelling it wholly or partly with the
  // command's underscores finds nothing.
  EXPECT_FALSE(own.find_permission("allow-selvo_signin_forget_here"));
  EXPECT_FALSE(own.find_permission("allow-selvo-signin_forget_here"));
}

TEST(FrameworkCatalogue, CountsPerArea) {
  struct Count {
    std::size_t commands, granted;
  };
  // For each area, the number of commands and how many of them its default set grants. The window
  // area has 78 commands, for instance, but grants 28.
  const std::map<std::string_view, Count> expected{
      {"app", {15, 8}},  {"event", {4, 4}}, {"image", {5, 5}},     {"menu", {22, 22}},   {"path", {8, 8}},
      {"resources", {1, 1}}, {"tray", {12, 12}}, {"webview", {18, 4}}, {"window", {78, 28}}};
  const auto manifests = fw::framework_manifests();
  // The nine areas listed above and "core", which only groups them.
  ASSERT_EQ(manifests.size(), 10u);
  EXPECT_TRUE(std::ranges::is_sorted(manifests, {}, &fw::PermissionManifest::key));

  std::size_t permissions = 0, granted = 0;
  for (const fw::PermissionManifest& m : manifests) {
    EXPECT_TRUE(m.sets.empty()) << m.key;
    ASSERT_TRUE(m.default_set) << m.key;
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    // "core" has a default set but no permissions of its own, and no row in the expected counts.
    // What its set contains is tested separately below.
    if (m.key == "core") {
      EXPECT_TRUE(m.permissions.empty());
      continue;
    }
    // Fatal, as at() in the next statement throws for an unknown key.
    ASSERT_TRUE(expected.contains(m.key)) << m.key;
    const Count& want = expected.at(m.key);
    // Each command appears twice, once to allow it and once to deny it.
    EXPECT_EQ(m.permissions.size(), 2 * want.commands) << m.key;
    EXPECT_EQ(m.default_set->permissions.size(), want.granted) << m.key;
    expect_one_command_each(m);
    for (const fw::Permission& p : m.permissions) {
      const std::string_view command = p.allow.empty() ? p.deny[0] : p.allow[0];
      EXPECT_TRUE(command.starts_with(std::string(m.key) + ".")) << command;
    }
    // Members of an area's set are bare identifiers, looked up in that same manifest. A default
    // set may only allow.
    for (std::string_view member : m.default_set->permissions) {
      const fw::Permission* p = m.find_permission(member);
      ASSERT_TRUE(p) << member;
      EXPECT_TRUE(member.starts_with("allow-")) << member;
    }
    permissions += m.permissions.size();
    granted += m.default_set->permissions.size();
  }
  // The commands column adds up to 163, and twice that is 326. The granted column adds up to 92,
  // the number of framework commands the access table test expects.
  EXPECT_EQ(permissions, 326u);
  EXPECT_EQ(granted, 92u);
}

TEST(FrameworkCatalogue, TopLevelSetListsAreaSetsInOrder) {
  const auto manifests = fw::framework_manifests();
  auto core = std::ranges::find(manifests, std::string_view("core"), &fw::PermissionManifest::key);
  ASSERT_NE(core, manifests.end());
  // Copied into a vector to compare the members in their listed order, which is not alphabetical.
  const std::vector<std::string_view> members(core->default_set->permissions.begin(),
                                              core->default_set->permissions.end());
  EXPECT_EQ(members, (std::vector<std::string_view>{"path:default", "event:default", "window:default",
                                                    "webview:default", "app:default", "image:default",
                                                    "resources:default", "menu:default", "tray:default"}));
}

TEST(Catalogue, OwnManifestSortsFirst) {
  const auto all = selvo::permission_manifests();
  ASSERT_EQ(all.size(), 11u);
  // Compares addresses: the catalogue must point at the one own manifest, not at a copy of it.
  EXPECT_EQ(all.front(), &selvo::own_manifest());
  EXPECT_TRUE(std::ranges::is_sorted(all, {}, &fw::PermissionManifest::key));
}

TEST(Resolution, ExpandsSetsAndReportsUnknownNames) {
  const auto all = selvo::permission_manifests();
  const std::string_view area[] = {"webview:default"};
  // A set reference expands to its permissions, and those to command names, so the result holds
  // "webview.webview_size" and no identifiers.
  auto webview = fw::resolve_permissions(all, area);
  ASSERT_TRUE(webview);
  EXPECT_EQ(webview->allowed, (std::vector<std::string>{"webview.get_all_webviews", "webview.internal_toggle_devtools",
                                                        "webview.webview_position", "webview.webview_size"}));
  EXPECT_TRUE(webview->denied.empty());

  // Bare identifiers name the shell's own permissions; deny lists are kept apart.
  const std::string_view mixed[] = {"allow-tts-stop", "deny-tts-speak", "window:deny-set-size", "allow-tts-stop"};
  // The repeated allow-tts-stop gives a single entry. A denied command goes to its own list and is
  // not taken out of the allowed one by this step.
  auto r = fw::resolve_permissions(all, mixed);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->allowed, (std::vector<std::string>{"tts_stop"}));
  EXPECT_EQ(r->denied, (std::vector<std::string>{"tts_speak", "window.set_size"}));

  // An unknown permission, an unknown manifest, an unknown permission in a known manifest, and one
  // asked of "core", which has none. They are resolved one at a time so that each has to fail by
  // itself.
  for (std::string_view bad : {"allow-tts-shout", "nosuch:default", "window:allow-no-such", "core:allow-version"}) {
    const std::string_view one[] = {bad};
    EXPECT_FALSE(fw::resolve_permissions(all, one)) << bad;
  }
}

}  // namespace

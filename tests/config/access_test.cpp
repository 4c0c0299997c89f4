/*
 * Builds access tables from host settings and checks which calls they let through, by command
 * name, window label and page address. Most tests pack a command, window label, webview label and
 * origin into a request and ask check for the matching grants. The long case list runs through
 * admitted, which holds check against admits, and then through the closure from make_access_check,
 * so three ways of asking must give one answer. Further tests go below the table, to settings
 * whose patterns do not compile and to UrlPattern and LabelGlob by themselves. The settings shared
 * by the tests are const, and the test that needs a denied entry adds it to its own table.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "selvo/access_table.hpp"
#include "selvo/capability.hpp"
#include "selvo/permissions.hpp"

namespace {

const selvo::Settings settings = selvo::Settings::for_hosts("app.selvo.example", "www.selvo.example", "selvo.example");

// Input of one request. The members are views, so a Call must not outlive the strings behind it;
// the cases use literals.
struct Call {
  std::string_view command;
  std::string_view window;
  std::optional<std::string_view> url;  // nothing: a page of the local front end
};

// The framework's check (admits) must answer as the grant lookup does.
bool admitted(const selvo::AccessTable& table, const Call& call, std::string_view webview = "") {
  // A missing url sets the local flag and leaves the address empty. An empty url is a different
  // case: a remote call with an empty address, which the cases below expect to be refused.
  const fw::CallOrigin origin{!call.url, std::string(call.url.value_or(""))};
  // With no webview label given, the window's label is used for both, as for a window whose
  // webview has the same name.
  const fw::AccessRequest request{call.command, call.window, webview.empty() ? call.window : webview, origin};
  const bool admits = table.admits(request);
  // A non-fatal check, because ASSERT macros return without a value and so cannot stand in a
  // function that returns bool.
  EXPECT_EQ(admits, table.check(request).has_value()) << call.command;
  return admits;
}

// Text for failure messages. The window label is quoted so that an empty label stays visible.
std::string describe(const Call& call) {
  return std::string(call.command) + " from \"" + std::string(call.window) + "\" at " +
         std::string(call.url.value_or("<local>"));
}

TEST(AccessTable, HoldsTheGrantedCommandsWithFourGrantsEach) {
  const selvo::AccessTable table = selvo::make_access_table(settings);
  // 112 names are 92 of the framework, counted further down by their dot, and 20 undotted ones of
  // the shell itself.
  ASSERT_EQ(table.allowed_commands.size(), 112u);
  EXPECT_TRUE(table.denied_commands.empty());

  std::vector<std::string> names;
  // Collected in the container's own iteration order, so the sort check tests that order and not
  // one made here.
  for (const auto& [name, grants] : table.allowed_commands) names.push_back(name);
  EXPECT_TRUE(std::ranges::is_sorted(names));  // byte order
  EXPECT_EQ(names.front(), "app.bundle_type");
  EXPECT_EQ(names.back(), "window.title");
  for (std::string_view own : {"pexa_devtools", "selvo_signin_forget_here", "selvo_window_ctl", "tts_stop",
                               "event.listen", "event.unlisten", "event.emit", "event.emit_to",
                               "window.internal_toggle_maximize", "webview.internal_toggle_devtools"})
    EXPECT_TRUE(table.allowed_commands.contains(own)) << own;
  std::size_t framework = std::ranges::count_if(names, [](const std::string& n) { return n.find('.') != n.npos; });
  EXPECT_EQ(framework, 92u);

  const std::vector<std::string> window_globs{"main", "selvo-gorran-*", "private-*"};
  // Order counts: grant 0 is the local one, so remote grant i must hold patterns[i - 1], for
  // example grant 3 the subdomain pattern.
  const std::vector<std::string> patterns{"https://app.selvo.example", "https://www.selvo.example",
                                          "https://*.selvo.example"};
  for (const auto& [name, grants] : table.allowed_commands) {
    // Fatal, since the loop below reads grants 0 to 3 without another size check.
    ASSERT_EQ(grants.size(), 4u) << name;
    EXPECT_TRUE(std::holds_alternative<selvo::LocalOrigin>(grants[0].origin)) << name;
    for (std::size_t i = 0; i < 4; ++i) {
      const selvo::ResolvedCommand& g = grants[i];
      if (i > 0) {
        // Fatal as well: std::get in the next statement throws if the variant holds the local
        // origin.
        ASSERT_TRUE(std::holds_alternative<selvo::RemoteOrigin>(g.origin)) << name;
        EXPECT_EQ(std::get<selvo::RemoteOrigin>(g.origin).pattern->text(), patterns[i - 1]);
      }
      std::vector<std::string> globs;
      for (const auto& glob : *g.windows) globs.push_back(glob.text());
      EXPECT_EQ(globs, window_globs) << name;
      EXPECT_TRUE(g.webviews->empty());
      EXPECT_FALSE(g.scope);
    }
  }
}

// Resolves the capability's references anew and compares the outcome with granted_commands(),
// length and order included. A permission added to a manifest without a matching change to that
// list fails here.
TEST(AccessTable, GeneratedListsMatchResolutionOfTheCapability) {
  // The framework's part comes in through this one set reference; the shell's part is added as one
  // reference for each allow- permission of its own manifest.
  std::vector<std::string> references_text{"core:default"};
  for (const fw::Permission& p : selvo::own_manifest().permissions)
    if (p.identifier.starts_with("allow-")) references_text.push_back(std::string(p.identifier));
  // The views point into references_text, so that vector must not change from here on: growing it
  // could move the strings and leave the views dangling.
  std::vector<std::string_view> references(references_text.begin(), references_text.end());
  auto resolved = fw::resolve_permissions(selvo::permission_manifests(), references);
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(std::ranges::equal(resolved->allowed, selvo::granted_commands()));
  EXPECT_TRUE(selvo::denied_commands().empty());
}

// One table of cases for both halves of a decision: a call needs a window label that fits a glob
// and an origin that fits a grant, besides an exactly spelled command.
TEST(AccessCheck, WindowLabelsAndPageAddresses) {
  const selvo::AccessTable table = selvo::make_access_table(settings);
  struct Case {
    Call call;
    bool admitted;
  };
  // Path and query take no part in the match, so this full panel address is admitted just like the
  // bare host.
  constexpr auto app = "https://app.selvo.example/app/tarnis?standalone=1&sv=1.0.0.2";
  const Case cases[] = {
      // Window labels, on the panel page.
      {{"tts_available", "main", app}, true},
      {{"tts_available", "private-", app}, true},
      {{"tts_available", "private-x", app}, true},
      {{"tts_available", "selvo-gorran-", app}, true},
      {{"tts_available", "selvo-gorran-x_1", app}, true},
      {{"tts_available", "selvo-game", app}, false},
      {{"tts_available", "Main", app}, false},
      {{"tts_available", "main1", app}, false},
      {{"tts_available", "privatex", app}, false},
      {{"tts_available", "Private-x", app}, false},
      {{"tts_available", "", app}, false},
      // Addresses on the application host: any user, path, query or fragment.
      {{"window.inner_size", "main", "https://app.selvo.example"}, true},
      {{"window.inner_size", "main", "https://APP.Selvo.Example/x/../y?q=1#frag"}, true},
      {{"window.inner_size", "main", "https://user:pw@app.selvo.example/api/sso/session?ticket=t&next=n"}, true},
      {{"window.inner_size", "main", "https://app.selvo.example:443/"}, true},
      {{"tts_available", "main", "https://app.selvo.example/app/tarnis?discount=50%#%"}, true},
      {{"tts_available", "main", "http://app.selvo.example/app/tarnis"}, false},
      {{"tts_available", "main", "https://app.selvo.example:8443/app/tarnis"}, false},
      {{"tts_available", "main", "wss://app.selvo.example/"}, false},
      // Other hosts.
      {{"selvo_open_window", "main", "https://www.selvo.example/"}, true},
      {{"selvo_open_window", "main", "https://a.b.selvo.example/"}, true},
      {{"selvo_open_window", "main", "https://selvo.example/"}, false},
      {{"selvo_open_window", "main", "https://evilselvo.example/"}, false},
      {{"selvo_open_window", "main", "https://selvo.example.evil.test/"}, false},
      {{"selvo_open_window", "main", "https://app.selvo.example.evil.test/"}, false},
      {{"selvo_open_window", "main", "https://other.example/"}, false},
      {{"selvo_open_window", "main", "not an address"}, false},
      {{"selvo_open_window", "main", ""}, false},
      // Local front end: admitted for a granted window only.
      {{"tts_speak", "main", std::nullopt}, true},
      {{"tts_speak", "private-1", std::nullopt}, true},
      {{"tts_speak", "selvo-game", std::nullopt}, false},
      // Command names: exact lookup.
      {{"pexa_devtools", "main", app}, true},
      {{"window.internal_toggle_maximize", "main", app}, true},
      {{"window.set_size", "main", app}, false},
      {{"window.start_dragging", "main", app}, false},
      {{"webview.clear_all_browsing_data", "main", app}, false},
      {{"tts_stopx", "main", app}, false},
      {{"TTS_STOP", "main", app}, false},
      {{"inner_size", "main", app}, false},
      {{"", "main", app}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(admitted(table, c.call), c.admitted) << describe(c.call);

  // The check the framework gets agrees with the table.
  const fw::AccessCheck check = selvo::make_access_check(settings);
  // This closure is made from the settings alone, not from the table above, so the same cases run
  // again to show that both reach the same decisions.
  for (const Case& c : cases) {
    const fw::CallOrigin origin{!c.call.url, std::string(c.call.url.value_or(""))};
    EXPECT_EQ(check({c.call.command, c.call.window, c.call.window, origin}), c.admitted) << describe(c.call);
  }
}

// The result lists the grants that matched, not just a yes, and their order follows the table.
TEST(AccessCheck, KeepsTheMatchingGrantsInTableOrder) {
  const selvo::AccessTable table = selvo::make_access_table(settings);
  auto grants_for = [&](std::string_view url) {
    const fw::CallOrigin origin{false, std::string(url)};
    return table.check({"tts_speak", "main", "main", origin});
  };
  auto app = grants_for("https://app.selvo.example/");
  ASSERT_TRUE(app);
  ASSERT_EQ(app->size(), 2u);  // its own pattern, then the maker's subdomains
  EXPECT_EQ(std::get<selvo::RemoteOrigin>((*app)[0]->origin).pattern->text(), "https://app.selvo.example");
  EXPECT_EQ(std::get<selvo::RemoteOrigin>((*app)[1]->origin).pattern->text(), "https://*.selvo.example");

  // The address would fit two remote grants if it were looked at. The local flag decides instead,
  // which leaves the single local grant.
  const fw::CallOrigin local{true, "https://app.selvo.example/"};
  auto from_local = table.check({"tts_speak", "main", "main", local});
  ASSERT_TRUE(from_local);
  ASSERT_EQ(from_local->size(), 1u);  // a local call never matches a remote grant
  EXPECT_TRUE(std::holds_alternative<selvo::LocalOrigin>((*from_local)[0]->origin));
}

TEST(AccessCheck, WebviewLabelAloneDoesNotAdmit) {
  // The capability names no webview globs: only the window label counts.
  const selvo::AccessTable table = selvo::make_access_table(settings);
  const fw::CallOrigin origin{false, "https://app.selvo.example/"};
  // The label selvo-game fits none of the window globs, and a webview called main does not make up
  // for it. With the labels swapped the call passes, since the window is then main.
  EXPECT_FALSE(table.check({"tts_speak", "selvo-game", "main", origin}));
  EXPECT_TRUE(table.check({"tts_speak", "main", "selvo-game", origin}));
}

TEST(AccessCheck, DeniedEntriesRefuseOnOriginAlone) {
  selvo::AccessTable table = selvo::make_access_table(settings);
  table.denied_commands.emplace("tts_speak", std::vector{table.allowed_commands.at("tts_speak")[1]});
  const fw::CallOrigin app{false, "https://app.selvo.example/"};
  const fw::CallOrigin sibling{false, "https://www.selvo.example/"};
  EXPECT_FALSE(table.check({"tts_speak", "main", "main", app}));
  // The denied pattern names the app host only, so the www host keeps its grants for the same
  // command.
  EXPECT_TRUE(table.check({"tts_speak", "main", "main", sibling}));
  // A denied entry counts for its own command: tts_stop from the refused page still passes.
  EXPECT_TRUE(table.check({"tts_stop", "main", "main", app}));
}

TEST(AccessCheck, ApplicationHostWithItsOwnPort) {
  // A local TLS test server stands in for the application host.
  const auto table = selvo::make_access_table(selvo::Settings::for_hosts("127.0.0.1:8443", "127.0.0.1:9443", "test"));
  auto ok = [&](std::string_view url) {
    const fw::CallOrigin origin{false, std::string(url)};
    return table.check({"tts_available", "main", "main", origin}).has_value();
  };
  EXPECT_TRUE(ok("https://127.0.0.1:8443/app/tarnis?standalone=1"));
  EXPECT_TRUE(ok("https://127.0.0.1:9443/"));
  // Without a port the address means 443, which is not the 8443 of the pattern. The port has to be
  // equal, as 8444 shows next.
  EXPECT_FALSE(ok("https://127.0.0.1/app/tarnis"));
  EXPECT_FALSE(ok("https://127.0.0.1:8444/app/tarnis"));
  EXPECT_FALSE(ok("http://127.0.0.1:8443/app/tarnis"));
  EXPECT_TRUE(ok("https://a.test/"));
  EXPECT_FALSE(ok("https://test/"));
}

TEST(AccessTable, BuildSettingsCompile) {
  // Uses the form that returns an error. make_access_table would end the whole test process if one
  // of these patterns did not compile.
  EXPECT_TRUE(selvo::try_make_access_table(selvo::build_settings()));
}

TEST(AccessTable, PatternThatDoesNotCompileIsReported) {
  // Each row spoils one pattern: the http scheme, a path after the host, a star inside the host,
  // and a star with nothing after its dot.
  for (const selvo::Settings& bad : {
           // The members are given directly, finished pattern strings included, instead of bare
           // hosts passed through for_hosts.
           selvo::Settings{"http://app.selvo.example", "https://www.selvo.example", "https://*.selvo.example", "selvo.example"},
           selvo::Settings{"https://app.selvo.example/app", "https://www.selvo.example", "https://*.selvo.example", "selvo.example"},
           selvo::Settings{"https://app.selvo.example", "https://www.*.example", "https://*.selvo.example", "selvo.example"},
           selvo::Settings{"https://app.selvo.example", "https://www.selvo.example", "https://*.", "selvo.example"},
       }) {
    auto table = selvo::try_make_access_table(bad);
    ASSERT_FALSE(table);
    EXPECT_NE(table.error().find("URL pattern"), std::string::npos) << table.error();
  }
}

TEST(AccessTableDeathTest, BadPatternEndsTheStartUp) {
  const selvo::Settings bad{"https://app.selvo.example?x", "https://www.selvo.example", "https://*.selvo.example", "selvo.example"};
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run. The
  // last argument is matched against what the child wrote to stderr.
  EXPECT_EXIT(selvo::make_access_table(bad), testing::ExitedWithCode(EXIT_FAILURE), "invalid capability: URL pattern");
}

TEST(UrlPattern, CompilesOnlyHostAndPort) {
  // A star is accepted as the whole first label, with or without a port. IPv6 hosts need their
  // brackets, and capitals in the host are fine.
  for (std::string_view good : {"https://app.selvo.example", "https://*.selvo.example", "https://127.0.0.1:8443",
                                "https://[::1]:9443", "https://*.selvo.example:8443", "https://App.Selvo.Example"})
    EXPECT_TRUE(selvo::UrlPattern::compile(good)) << good;
  // A single trailing slash already counts as a path and is refused. So are a user part, a star
  // that shares its label or stands alone, a second star, a port above 65535 and a blank in the
  // host.
  for (std::string_view bad : {"", "https://", "https:app.selvo.example", "HTTP://app.selvo.example",
                               "http://app.selvo.example", "https://app.selvo.example/", "https://app.selvo.example#f",
                               "https://u@app.selvo.example", "https://*", "https://a*.selvo.example",
                               "https://*.*.selvo.example", "https://app.selvo.example:99999", "https://exa mple.com"})
    EXPECT_FALSE(selvo::UrlPattern::compile(bad)) << bad;
}

TEST(LabelGlob, MatchesWholeLabelsByCodePoint) {
  struct Case {
    std::string_view glob, label;
    bool match;
  };
  // The pieces around a star may not overlap: ab*ba needs at least "abba", so "aba" fails although
  // it starts with ab and ends with ba. Nothing is normalised or case-folded either: e followed by
  // a combining accent is two code points and differs from the single é, and ß does not match SS.
  for (const Case& c : {
           Case{"main", "main", true}, Case{"main", "main1", false}, Case{"main", "mai", false},
           Case{"main", "", false}, Case{"private-*", "private-", true}, Case{"private-*", "private-x-y", true},
           Case{"private-*", "private", false}, Case{"private-*", "xprivate-", false},
           Case{"*", "", true}, Case{"a*b*c", "abc", true}, Case{"a*b*c", "a-b-b-c", true},
           Case{"a*b*c", "acb", false}, Case{"ab*ba", "aba", false}, Case{"*-*", "-", true},
           Case{"é*", "é1", true}, Case{"é*", "e\u0301", false}, Case{"*ß", "Straß", true}, Case{"*ß", "STRASS", false},
       }) {
    auto glob = selvo::LabelGlob::compile(c.glob);
    ASSERT_TRUE(glob) << c.glob;
    EXPECT_EQ(glob->matches(c.label), c.match) << c.glob << " ~ " << c.label;
  }
  // An empty glob is refused, and so is text that is not valid UTF-8: a stray byte, a sequence cut
  // short, an overlong form and an encoded surrogate.
  for (std::string_view bad : {std::string_view(""), std::string_view("\xff"), std::string_view("a\xc3"),
                               std::string_view("\xc0\xaf"), std::string_view("\xed\xa0\x80")})
    EXPECT_FALSE(selvo::LabelGlob::compile(bad));
}

}  // namespace

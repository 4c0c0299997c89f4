#include "selvo/access_table.hpp"

#include "fatal.hpp"
#include "selvo/capability.hpp"
#include "selvo/permissions.hpp"

namespace selvo {
namespace {

// The page address, parsed only when it differs from the last one this
// thread was asked about: a page makes many calls from one address.
class CallAddress {
 public:
  explicit CallAddress(const fw::CallOrigin& origin) : origin_(origin) {}
  const fw::url::Url* get() {
    thread_local Last last;
    if (!last.known || last.text != origin_.url) {
      last.parsed = fw::url::parse(origin_.url);
      last.text = origin_.url;
      last.known = true;
    }
    return last.parsed ? &*last.parsed : nullptr;
  }

 private:
  struct Last {
    bool known = false;
    std::string text;
    std::optional<fw::url::Url> parsed;
  };
  const fw::CallOrigin& origin_;
};

bool origin_matches(const GrantOrigin& grant, const fw::CallOrigin& call, CallAddress& address) {
  if (std::holds_alternative<LocalOrigin>(grant)) return call.local;
  if (call.local) return false;
  const fw::url::Url* url = address.get();
  return url && std::get<RemoteOrigin>(grant).pattern->matches(*url);
}

bool any_matches(const std::shared_ptr<const std::vector<LabelGlob>>& globs, std::string_view label) {
  if (!globs) return false;
  for (const LabelGlob& g : *globs)
    if (g.matches(label)) return true;
  return false;
}

std::expected<std::shared_ptr<const std::vector<LabelGlob>>, std::string> compile_globs(
    std::span<const std::string_view> texts) {
  std::vector<LabelGlob> globs;
  for (std::string_view text : texts) {
    auto glob = LabelGlob::compile(text);
    if (!glob) return std::unexpected("label glob \"" + std::string(text) + "\": " + glob.error());
    globs.push_back(std::move(*glob));
  }
  return std::make_shared<const std::vector<LabelGlob>>(std::move(globs));
}

// Calls `admitted` with each grant that admits the call, in table order,
// until it answers false; false when the call is refused.
template <typename Admitted>
bool each_admitting_grant(const AccessTable& table, const fw::AccessRequest& request, Admitted admitted) {
  CallAddress address(request.origin);
  if (auto denied = table.denied_commands.find(request.command); denied != table.denied_commands.end())
    for (const ResolvedCommand& grant : denied->second)
      if (origin_matches(grant.origin, request.origin, address)) return false;

  auto allowed = table.allowed_commands.find(request.command);
  if (allowed == table.allowed_commands.end()) return false;
  bool any = false;
  for (const ResolvedCommand& grant : allowed->second) {
    if (!origin_matches(grant.origin, request.origin, address)) continue;
    if (any_matches(grant.webviews, request.webview_label) || any_matches(grant.windows, request.window_label)) {
      any = true;
      if (!admitted(grant)) break;
    }
  }
  return any;
}

}  // namespace

std::optional<std::vector<const ResolvedCommand*>> AccessTable::check(const fw::AccessRequest& request) const {
  std::vector<const ResolvedCommand*> kept;
  if (!each_admitting_grant(*this, request, [&](const ResolvedCommand& grant) {
        kept.push_back(&grant);
        return true;
      }))
    return std::nullopt;
  return kept;
}

bool AccessTable::admits(const fw::AccessRequest& request) const {
  return each_admitting_grant(*this, request, [](const ResolvedCommand&) { return false; });
}

std::expected<AccessTable, std::string> try_make_access_table(const Settings& settings) {
  auto windows = compile_globs(capability::window_globs);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = compile_globs({});
  if (!webviews) return std::unexpected(webviews.error());

  std::vector<ResolvedCommand> grants;
  if (capability::local) grants.push_back({LocalOrigin{}, *windows, *webviews, std::nullopt});
  for (const std::string& text : capability::remote_urls(settings)) {
    auto pattern = UrlPattern::compile(text);
    if (!pattern) return std::unexpected(pattern.error());
    grants.push_back({RemoteOrigin{std::make_shared<const UrlPattern>(std::move(*pattern))}, *windows, *webviews,
                      std::nullopt});
  }

  AccessTable table;
  for (std::string_view command : granted_commands()) table.allowed_commands.emplace(command, grants);
  for (std::string_view command : denied_commands()) table.denied_commands.emplace(command, grants);
  return table;
}

AccessTable make_access_table(const Settings& settings) {
  auto table = try_make_access_table(settings);
  if (!table) detail::fatal("invalid capability: " + table.error());
  return std::move(*table);
}

fw::AccessCheck make_access_check(const Settings& settings) {
  auto table = std::make_shared<const AccessTable>(make_access_table(settings));
  return [table](const fw::AccessRequest& request) { return table->admits(request); };
}

}  // namespace selvo

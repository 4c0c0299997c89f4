#pragma once
// The resolved capability the framework consults on every page command.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fw/access.hpp"
#include "selvo/label_glob.hpp"
#include "selvo/settings.hpp"
#include "selvo/url_pattern.hpp"

namespace selvo {

struct LocalOrigin {};
struct RemoteOrigin {
  std::shared_ptr<const UrlPattern> pattern;  // keeps its source text
};
using GrantOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// One grant of one command. Compiled globs and patterns are shared between grants.
struct ResolvedCommand {
  GrantOrigin origin;
  std::shared_ptr<const std::vector<LabelGlob>> windows;
  std::shared_ptr<const std::vector<LabelGlob>> webviews;
  std::optional<std::string> scope;  // never set: the capability carries no scope
};

using CommandGrants = std::map<std::string, std::vector<ResolvedCommand>, std::less<>>;

struct AccessTable {
  CommandGrants allowed_commands;  // exact command name -> grants, in grant order
  CommandGrants denied_commands;

  // The grants that admit the call, in table order; nothing refuses it.
  std::optional<std::vector<const ResolvedCommand*>> check(const fw::AccessRequest& request) const;
  // The same answer as check() without collecting the grants.
  bool admits(const fw::AccessRequest& request) const;
};

// The table for these settings, or why a glob or pattern text does not compile.
std::expected<AccessTable, std::string> try_make_access_table(const Settings& settings);
// As above; a text that does not compile is fatal.
AccessTable make_access_table(const Settings& settings);
// The framework's check over one table made once from `settings`.
fw::AccessCheck make_access_check(const Settings& settings);

}  // namespace selvo

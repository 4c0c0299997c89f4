#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "context.hpp"
#include "selvo/signin_app.hpp"
#include "signin/folder.hpp"
#include "signin/forget.hpp"
#include "signin/vault.hpp"

namespace selvo::signin_app {

namespace {

constexpr std::string_view kStateSwitch = "--selvo-signin-state";
constexpr std::string_view kSignoutSwitch = "--selvo-signout";

bool has_switch(const std::vector<std::string>& args, std::string_view name) {
  return std::ranges::find(args, name) != args.end();
}

struct Printed {
  std::FILE* stream;
  std::string line;
  int status;
};

// Runs before any window or toolkit exists, and ignores SELVO_SHARED_SIGNIN:
// a user can always ask or sign out.
Printed run_switch(const Settings& settings, bool state_query) {
  const signin::SharedSignin context = make_context(settings);
  // The state is the keyring's alone: no lock, no folder, no failure.
  if (state_query) {
    const auto loaded = signin::load_record(context.vault_ids);
    const bool signed_in = loaded && loaded->has_value();
    return {stdout, std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out"), 0};
  }
  // A sign-in folder that others could plant files in makes the sign-out
  // impossible: say which folder and why rather than "busy".
  if (const auto problem = signin::signin_folder_problem(context.dir)) {
    return {stderr, "shared sign-in: sign-out failed (" + *problem + ")", 2};
  }
  const auto removed = signin::forget_everywhere(context);
  if (!removed) return {stderr, "shared sign-in: sign-out failed (" + removed.error().word() + ")", 2};
  return {stdout, std::string("shared sign-in: signed out (") + (*removed ? "record removed" : "no record") + ")", 0};
}

}  // namespace

void handle_signin_switches(const std::vector<std::string>& args, const Settings& settings) {
  const bool signout = has_switch(args, kSignoutSwitch);
  const bool state = has_switch(args, kStateSwitch);
  if (!state && !signout) return;

  const Printed printed = run_switch(settings, state);  // the context is gone once this returns
  std::fputs(printed.line.c_str(), printed.stream);
  std::fputc('\n', printed.stream);
  std::exit(printed.status);  // flushes both streams
}

}  // namespace selvo::signin_app

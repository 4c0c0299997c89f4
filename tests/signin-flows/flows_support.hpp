#pragma once
// Shared pieces of the sign-in flow tests: the platform stand-in, the shared
// record in the real secret store, the sign-in directory and child processes.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selvo/settings.hpp"
#include "signin/record.hpp"
#include "standin/server.hpp"
#include "support/files.hpp"
#include "support/process.hpp"

namespace flows {

inline constexpr const char* kEndpoints[] = {"/api/sso/ticket", "/api/sso/client-session", "/api/auth/refresh",
                                             "/api/auth/logout"};

// One stand-in per process, on a certificate made in the test world's TMPDIR.
// Starting it also makes every sign-in operation of this process trust it.
standin::Server& server();
// Back to the stand-in's own answers, with nothing recorded.
void reset_server();
selvo::Settings settings_for(const standin::Server& server);
// Settings whose application host refuses connections.
selvo::Settings unreachable_settings();

// The shared record as the store holds it now (none when missing or invalid).
std::optional<signin::SharedRecord> stored_record();
void store_record(const std::string& user_id, const std::string& refresh_token);
void store_text(const std::string& text);
void clear_store();
// An item with exactly these attributes (name, value, ...) as another client
// would store it; the keyring replaces one whose attributes it repeats.
void plant_item(const std::vector<std::string>& attributes, const std::string& text);
// Whether any item with the record's names exists, valid or not.
bool store_has_item();

// The sign-in directory of this process, created.
std::filesystem::path fresh_signin_dir();
void write_marker(const std::filesystem::path& dir, const std::string& text);
// A "device.lock" that another holder has just taken.
void hold_lock(const std::filesystem::path& dir);
bool lock_file_exists(const std::filesystem::path& dir);

// A sign-in folder that another local user made first in a temporary folder
// that everyone may write to (a session without XDG_RUNTIME_DIR puts it
// there): writable by all, with a lock dated a year ahead and the marker
// linked to the victim's ~/.profile, which holds "4242".
struct PlantedFolder {
  enum class Owner { AnotherUser, UsButGroupWritable };
  explicit PlantedFolder(Owner owner);

  Owner owner;
  support::TempDir shared;  // stands in for /tmp
  std::filesystem::path folder;
  std::filesystem::path victim;
  // The environment changes of such a session.
  std::map<std::string, std::string> session() const;
  // What the shared sign-in says of the folder.
  std::string problem() const;
};

using support::Ran;
// Runs argv with the environment changed by `env` (an empty value unsets)
// and collects both output streams.
Ran run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
// Runs the program's sign-in switches on their own, as the program would
// with `args` on its command line (status 3 when no switch applies), against
// the stand-in and with no display.
Ran run_switches(const std::vector<std::string>& args, std::map<std::string, std::string> env = {});

}  // namespace flows

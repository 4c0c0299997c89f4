/*
 * Sets up the world around the sign-in tests: a process-wide platform server, the secret store,
 * the sign-in folder and child processes. A test resets the server, clears the store and recreates
 * the folder, then plants a record, marker or lock and runs a sign-in operation. The helpers that
 * write, clear or load the record throw on failure, so a broken store does not pass for an absent
 * record. The switches driver learns the server's origin and certificate through environment
 * variables.
 */
#include "flows_support.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"
#include "signin/vault.hpp"
#include "support/files.hpp"

namespace flows {

standin::Server& server() {
  // Built on the first call and kept for the process. The client options are set in the same
  // initializer, so no caller gets the server before its certificate is trusted.
  static std::unique_ptr<standin::Server> instance = [] {
    auto made =
        std::make_unique<standin::Server>(standin::Options{.cert_dir = support::tmp_dir() / "standin-cert", .port = 0});
    selvo::signin_app::set_test_client_options({.ca_file = made->ca_file().string()});
    return made;
  }();
  return *instance;
}

void reset_server() {
  // Canned answers outlive a test, so an endpoint that a test overrides has to be listed in
  // kEndpoints to be restored here.
  for (const char* path : kEndpoints) server().restore(path);
  server().clear_received();
}

selvo::Settings settings_for(const standin::Server& server) {
  return selvo::Settings::for_hosts("127.0.0.1:" + std::to_string(server.port()), "www.selvo.example",
                                    "selvo.example");
}

selvo::Settings unreachable_settings() {
  // Port 1 on the loopback: nothing listens there on these machines.
  return selvo::Settings::for_hosts("127.0.0.1:1", "www.selvo.example", "selvo.example");
}

std::optional<signin::SharedRecord> stored_record() {
  auto loaded = signin::load_record(signin::default_vault_ids());
  if (!loaded) throw std::runtime_error("secret store failed: " + loaded.error().text);
  return *loaded;
}

// The text goes in unchecked, which lets tests plant invalid records; store_record() builds a
// valid one first.
void store_text(const std::string& text) {
  if (!signin::vault_write(signin::default_vault_ids(), text)) throw std::runtime_error("vault_write failed");
}

void store_record(const std::string& user_id, const std::string& refresh_token) {
  auto record = signin::new_shared_record(user_id, refresh_token);
  if (!record) throw std::runtime_error("bad test record");
  store_text(signin::serialize_shared_record(*record));
}

void clear_store() {
  if (!signin::vault_delete(signin::default_vault_ids())) throw std::runtime_error("vault_delete failed");
}

void plant_item(const std::vector<std::string>& attributes, const std::string& text) {
  // The shell takes the word after its script as $0, so the text arrives there and the attributes
  // become "$@", none of them parsed as shell code. With text abc and attributes service, x, the
  // command ends in "service x" and reads abc, without a newline, from its input.
  std::vector<std::string> argv = {"sh", "-c", "printf %s \"$0\" | secret-tool store --label planted \"$@\"", text};
  argv.insert(argv.end(), attributes.begin(), attributes.end());
  if (run(argv).status != 0) throw std::runtime_error("secret-tool store failed");
}

bool store_has_item() {
  const auto found = run({"secret-tool", "lookup", "service", "selvo.desktop.signin", "username", "shared"});
  return found.status == 0;
}

std::filesystem::path fresh_signin_dir() {
  const auto dir = signin::signin_dir();
  // Drops any lock or marker that an earlier test left behind.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  return dir;
}

void write_marker(const std::filesystem::path& dir, const std::string& text) {
  std::ofstream(dir / "signed-out-at", std::ios::binary | std::ios::trunc) << text;
}

void hold_lock(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "device.lock") << "1\n";
}

bool lock_file_exists(const std::filesystem::path& dir) { return std::filesystem::exists(dir / "device.lock"); }

PlantedFolder::PlantedFolder(Owner owner)
    : owner(owner),
      folder(shared.path() / signin::signin_dir().filename()),
      victim(std::filesystem::path(std::getenv("HOME")) / ".profile") {
  namespace fs = std::filesystem;
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
  support::write_file(victim, "4242\n");
  fs::create_directory(folder);
  support::write_file(folder / "device.lock", "1\n");
  const auto year_ahead = fs::file_time_type::clock::now() + std::chrono::hours(24 * 365);
  // A lock dated ahead has a negative age, so it does not grow old while a test waits.
  fs::last_write_time(folder / "device.lock", year_ahead);
  fs::create_symlink(victim, folder / "signed-out-at");
  // Changing the owner needs root. It comes after the folder is filled, and the mode is opened
  // last for either kind of owner.
  if (owner == Owner::AnotherUser && ::chown(folder.c_str(), 65534, 65534) != 0) {
    throw std::runtime_error("cannot give the planted folder away");
  }
  fs::permissions(folder, fs::perms::all);
}

std::map<std::string, std::string> PlantedFolder::session() const {
  return {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", shared.path().string()}, {"SELVO_SIGNIN_DIR", ""}};
}

std::string PlantedFolder::problem() const {
  return "sign-in folder is not private: " + folder.string() + " (" +
         (owner == Owner::AnotherUser ? "owned by another user" : "writable by group or others") + ")";
}

Ran run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::optional<std::string>> changes;
  for (const auto& [name, value] : env) changes[name] = value.empty() ? std::nullopt : std::optional(value);
  return support::run(argv, support::environment_with(changes));
}

Ran run_switches(const std::vector<std::string>& args, std::map<std::string, std::string> env) {
  std::vector<std::string> argv = {SWITCHES_DRIVER};
  argv.insert(argv.end(), args.begin(), args.end());
  // emplace keeps an entry the caller already passed, so a test can override any of these
  // defaults.
  env.emplace("SELVO_TEST_ORIGIN", server().origin());
  env.emplace("SELVO_TEST_CA", server().ca_file().string());
  env.emplace("DISPLAY", "");  // unset: the switches never need one
  env.emplace("WAYLAND_DISPLAY", "");
  return run(argv, env);
}

}  // namespace flows

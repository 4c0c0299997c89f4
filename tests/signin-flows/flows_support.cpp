#include "flows_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"
#include "signin/vault.hpp"

extern char** environ;

namespace flows {

std::filesystem::path tmp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

standin::Server& server() {
  static std::unique_ptr<standin::Server> instance = [] {
    auto made = std::make_unique<standin::Server>(standin::Options{.cert_dir = tmp_dir() / "standin-cert", .port = 0});
    selvo::signin_app::set_test_client_options({.ca_file = made->ca_file().string()});
    return made;
  }();
  return *instance;
}

void reset_server() {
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
  if (!loaded) throw std::runtime_error("secret store failed: " + loaded.error());
  return *loaded;
}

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

bool store_has_item() {
  const auto found = run({"secret-tool", "lookup", "service", "selvo.desktop.signin", "username", "shared"});
  return found.status == 0;
}

std::filesystem::path fresh_signin_dir() {
  const auto dir = signin::signin_dir();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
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

Ran run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value.empty()) merged.erase(name);
    else merged[name] = value;
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : merged) env_text.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& arg : argv_copy) args.push_back(arg.data());
  args.push_back(nullptr);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Ran result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (spawned == 0 && open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  if (spawned != 0) return result;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace flows

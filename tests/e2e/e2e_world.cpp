#include "e2e_world.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "signin/vault.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/wait.hpp"

namespace e2e {

using support::read_file;
using support::tmp_dir;
using support::wait_until;

namespace {

using namespace std::chrono_literals;

// The result points into `texts`, so the strings must stay alive and unchanged while it is used.
// The closing null marks the end of the array for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Starts argv[0] from PATH in a new process group; -1 when it cannot start.
pid_t spawn_in_group(std::vector<std::string> argv, std::vector<std::string> env, const char* out_path,
                     const char* err_path) {
  // The shell's web processes and helpers outlive it for a moment; adopting
  // them lets Child reap them instead of leaving zombies behind.
  static const bool adopting = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)adopting;
  auto args = pointers(argv);
  auto envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means "the child's own pid", which is why Child can later pass -pid_ to kill and
  // waitpid to address the group.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // posix_spawnp returns an error number and may leave pid undefined on failure, so it is set back
  // to -1, the value Child takes as never started.
  if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Reaps what has ended of `which` (waitpid's sense); true once nothing of it is left.
bool all_reaped(pid_t which) {
  int status = 0;
  pid_t got = 0;
  // waitpid gives 0 while matching children still run and -1 with ECHILD when none exist, so a 0
  // ends the loop but yields false.
  while ((got = ::waitpid(which, &status, WNOHANG)) > 0) {
  }
  return got < 0 && errno == ECHILD;
}

// Runs a short helper with its output discarded; its status, or nothing when
// it could not start or did not end within `limit`.
std::optional<int> run_quietly(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  // Leaving this function destroys `child`, which also ends a helper that overran its limit.
  Child child(argv, support::environment_with({}), "");
  return child.wait_for_exit(limit);
}

}  // namespace

namespace {

// Held for the life of this process: other build trees' runs of these tests
// use the same fixed port. The lock lives outside the test world on purpose.
void lock_the_port() {
  const std::string path = "/tmp/selvo-standin-" + std::to_string(E2E_PORT) + ".lock";
  // A flock belongs to the open file, so the descriptor stays open on purpose. O_CLOEXEC keeps
  // spawned programs from inheriting it and holding the lock after this process has ended.
  static const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  if (!wait_until([] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }, 200s))
    throw std::runtime_error("another test run kept " + path + " for 200 s");
}

}  // namespace

standin::Server& standin_server() {
  // If the initialiser throws, the static stays unset and the next call tries again; taking the
  // lock again on the same descriptor succeeds.
  static std::unique_ptr<standin::Server> server = [] {
    lock_the_port();
    try {
      return std::make_unique<standin::Server>(standin::Options{.cert_dir = E2E_CERT_DIR, .port = E2E_PORT});
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string(error.what()) + " (port " + std::to_string(E2E_PORT) +
                               ": is another stand-in or demo running?)");
    }
  }();
  return *server;
}

std::vector<nlohmann::json> page_reports(const standin::Server& server) {
  std::vector<nlohmann::json> reports;
  for (const auto& request : server.received("/demo/report")) {
    // With exceptions off, a malformed body parses to a discarded value, which is no object and is
    // therefore skipped.
    auto report = nlohmann::json::parse(request.body, nullptr, false);
    if (report.is_object()) reports.push_back(std::move(report));
  }
  return reports;
}

// A child with no name discards its output (its text may hold secrets).
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& name) {
  if (name.empty()) {
    out_path_ = err_path_ = "/dev/null";
  } else {
    out_path_ = tmp_dir() / (name + ".out");
    err_path_ = tmp_dir() / (name + ".err");
  }
  pid_ = spawn_in_group(argv, env, out_path_.c_str(), err_path_.c_str());
}

Child::~Child() { stop(); }

// True means there is nothing left to wait for. The status is kept because a pid can be collected
// only once; a later waitpid for it would fail.
bool Child::reap(bool block) {
  if (pid_ <= 0 || status_) return true;
  int status = 0;
  pid_t got = 0;
  while ((got = ::waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == pid_) status_ = status;
  return status_.has_value();
}

bool Child::running() { return pid_ > 0 && !reap(false); }

std::optional<int> Child::wait_for_exit(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  // The result of the wait is ignored because status_ tells the outcome: exit code 3 gives 3, an
  // end by SIGTERM or a timeout gives nothing.
  wait_until([&] { return reap(false); }, limit);
  if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

void Child::stop() {
  if (pid_ <= 0) return;
  if (!reap(false)) {
    ::kill(-pid_, SIGTERM);
    if (!wait_until([&] { return reap(false); }, 3s)) ::kill(-pid_, SIGKILL);
    // Blocking is acceptable here: either SIGKILL was just sent, or the status is already stored
    // and this returns at once.
    reap(true);
  }
  // Helpers the program left in its group (web processes, speech, installer):
  // ended, and reaped once they have become this process's children.
  ::kill(-pid_, SIGKILL);
  // Waiting on -pid_ rather than -1 leaves the processes of other Child objects for those objects
  // to reap.
  wait_until([&] { return all_reaped(-pid_); }, 5s);
}

bool no_process_left() {
  // This collects any child, including one whose Child has not read its status yet, so stop those
  // objects first.
  return wait_until([] { return all_reaped(-1); }, 2s);
}

std::vector<std::string> environment_with_path_first(const std::filesystem::path& bin) {
  const char* path = std::getenv("PATH");
  return support::environment_with({{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}});
}

void write_recording_speech(const std::filesystem::path& bin, const std::filesystem::path& record) {
  std::filesystem::create_directories(bin);
  const auto script = bin / "spd-say";
  // A call with the arguments -w and hi appends "-w", NUL, "hi", NUL, newline. The record path
  // stands in single quotes in the script, so it must not contain one.
  std::ofstream(script) << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\n'; } >> '"
                        << record.string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::vector<std::string>> speech_calls(const std::filesystem::path& record) {
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> current;
  std::string arg;
  for (const char c : read_file(record)) {
    if (c == '\0') {
      current.push_back(std::move(arg));
      arg.clear();
    } else if (c == '\n' && arg.empty()) {
      // A newline right after a NUL ends the call; one that follows other characters, as in
      // "a\nb", is part of the argument.
      calls.push_back(std::move(current));
      current.clear();
    } else {
      arg += c;
    }
  }
  return calls;
}

void store_shared_record(const std::string& user_id, const std::string& refresh_token) {
  const auto record = signin::new_shared_record(user_id, refresh_token);
  if (!record) throw std::runtime_error("the test's shared record is not valid");
  if (!signin::vault_write(signin::default_vault_ids(), signin::serialize_shared_record(*record)))
    throw std::runtime_error("the keyring refused the shared record");
}

std::optional<signin::SharedRecord> stored_shared_record() {
  auto loaded = signin::load_record(signin::default_vault_ids());
  // A keyring failure throws, so callers never mistake it for an absent record.
  if (!loaded) throw std::runtime_error("the keyring failed: " + loaded.error().text);
  return *loaded;
}

void delete_shared_record() {
  if (!signin::vault_delete(signin::default_vault_ids())) throw std::runtime_error("the keyring failed to delete");
}

bool keyring_has_record_item() {
  // An empty optional compares unequal to 0, so a helper that cannot start or times out counts as
  // "no item".
  return run_quietly({"secret-tool", "lookup", "service", "selvo.desktop.signin", "username", "shared"}, 10s) == 0;
}

bool screenshot(const std::filesystem::path& png) {
  return run_quietly({"import", "-window", "root", png.string()}, 20s) == 0;
}

size_t distinct_colours(const std::filesystem::path& png) {
  GError* raw_error = nullptr;
  g_autoptr(GdkPixbuf) image = gdk_pixbuf_new_from_file(png.c_str(), &raw_error);
  g_autoptr(GError) error = raw_error;
  if (image == nullptr) return 0;
  const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::unordered_set<std::uint32_t> colours;
  for (int y = 0; y < height; ++y) {
    // Rows may be padded, so each one is found through the stride and not through width times
    // channels.
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + static_cast<ptrdiff_t>(x) * channels;
      // Packs red, green and blue into one number, so (200, 100, 50) becomes 0xC86432. Alpha is
      // left out.
      colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  }
  return colours.size();
}

}  // namespace e2e

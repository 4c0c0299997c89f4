#include "selvo/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "selvo/fatal.hpp"

extern char** environ;

namespace selvo {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
 public:
  explicit SpawnSetup(ChildOutput output) {
    ::posix_spawnattr_init(&attr_);
    ::posix_spawn_file_actions_init(&actions_);
    // The child starts with an empty signal mask and SIGPIPE at its default,
    // whatever the GUI toolkit did to ours.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attr_, &none);
    ::posix_spawnattr_setsigdefault(&attr_, &defaults);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (output == ChildOutput::Discard) {
      ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }

  std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(system_error_text(EINVAL));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, args[0], &actions_, &attr_, args.data(), environ);
    if (error != 0) return std::unexpected(system_error_text(error));
    return pid;
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// What the reaper thread tells a caller that waits with a bound.
struct ChildEnd {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<int> status;
};

// A detached thread waits for the child so that it never lingers as a zombie.
void reap_in_background(pid_t pid, std::shared_ptr<ChildEnd> end) {
  try {
    std::thread([pid, end = std::move(end)] {
      const int status = wait_for(pid);
      if (!end) return;
      std::lock_guard lock(end->mutex);
      end->status = status;
      end->ended.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("cannot start a thread: ") + e.what());
  }
}

}  // namespace

bool find_program_with_which(const std::string& name) {
  auto pid = SpawnSetup(ChildOutput::Discard).spawn({"which", name});
  if (!pid) return false;
  const int status = wait_for(*pid);
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::expected<pid_t, std::string> spawn_detached(const std::vector<std::string>& argv, ChildOutput output) {
  auto pid = SpawnSetup(output).spawn(argv);
  if (pid) reap_in_background(*pid, nullptr);
  return pid;
}

std::expected<BoundedRun, std::string> run_and_wait_bounded(const std::vector<std::string>& argv,
                                                            std::chrono::milliseconds timeout) {
  auto pid = SpawnSetup(ChildOutput::Inherit).spawn(argv);
  if (!pid) return std::unexpected(pid.error());
  auto end = std::make_shared<ChildEnd>();
  reap_in_background(*pid, end);
  std::unique_lock lock(end->mutex);
  end->ended.wait_for(lock, timeout, [&] { return end->status.has_value(); });
  return BoundedRun{*pid, end->status};
}

std::expected<std::string, std::string> current_executable_path() {
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(system_error_text(errno));
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // the link may have been cut short
  }
}

}  // namespace selvo

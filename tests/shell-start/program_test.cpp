// The program as a whole, run as a child process in the test world.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/wait.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::environment_with;
using support::read_file;
using support::wait_until;

// The program, started with its standard error going to a file.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    stderr_path_ = support::tmp_dir() / ("program-stderr-" + std::to_string(++runs_));
    std::vector<char*> argv{const_cast<char*>(SHELL_START_PROGRAM)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (running()) {
      kill(pid_, SIGKILL);
      wait_for_exit(5s);
    }
  }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !status_; }
  std::string stderr_text() const { return read_file(stderr_path_); }

  // The exit status, or nothing when it is still running after `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    wait_until(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
          return status_.has_value();
        },
        limit);
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

 private:
  static inline int runs_ = 0;
  fs::path stderr_path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Direct children of `parent`, by pid.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// The environment a process was started with.
std::map<std::string, std::string> start_environment(pid_t pid) {
  std::map<std::string, std::string> env;
  std::istringstream all(read_file(fs::path("/proc") / std::to_string(pid) / "environ"));
  std::string entry;
  while (std::getline(all, entry, '\0')) {
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

// Window titles the window manager knows.
bool window_titled(const std::string& title) {
  const support::Ran listed = support::run({"wmctrl", "-l"});
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);)
    if (line.ends_with(" " + title)) return true;
  return false;
}

struct SmokeCase {
  const char* name;
  std::optional<std::string> shared_signin;  // SELVO_SHARED_SIGNIN
  const char* start_line;                    // the sign-in start's line on standard error
};

TEST(Program, StartsWithItsWebkitEnvironmentShowsTheWindowAndEndsWhenItIsClosed) {
  const SmokeCase cases[] = {
      {"shared sign-in off", "0", "[selvo-signin] start: off\n"},
      // The keyring of the test world holds no record; the watcher thread runs.
      {"shared sign-in on", std::nullopt, "[selvo-signin] start: own sign-in (no-record)\n"},
  };
  for (const SmokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One switch absent, the other present but empty: only the absent one is set.
    Program program({}, environment_with({{"SELVO_SHARED_SIGNIN", c.shared_signin},
                                          {"LANG", "en_US.UTF-8"},
                                          {"LC_ALL", std::nullopt},
                                          {"LC_MESSAGES", std::nullopt},
                                          {"LANGUAGE", std::nullopt},
                                          {"WEBKIT_DISABLE_DMABUF_RENDERER", std::nullopt},
                                          {"WEBKIT_DISABLE_COMPOSITING_MODE", ""}}));
    ASSERT_GT(program.pid(), 0);

    EXPECT_TRUE(wait_until([] { return window_titled("Tarnis"); }, 30s)) << program.stderr_text();

    // The web processes inherit the environment the entry left behind.
    std::optional<std::map<std::string, std::string>> child_env;
    wait_until(
        [&] {
          for (pid_t child : children_of(program.pid())) {
            if (!read_file(fs::path("/proc") / std::to_string(child) / "comm").starts_with("WebKit")) continue;
            child_env = start_environment(child);
            return true;
          }
          return false;
        },
        20s);
    ASSERT_TRUE(child_env) << "no WebKit process started";
    auto value = [&](const char* name) { return child_env->contains(name) ? child_env->at(name) : "unset"; };
    EXPECT_EQ(value("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    EXPECT_EQ(value("WEBKIT_DISABLE_COMPOSITING_MODE"), "");

    ASSERT_TRUE(support::run_quietly({"wmctrl", "-F", "-c", "Tarnis"}));
    EXPECT_EQ(program.wait_for_exit(20s), std::optional<int>(0)) << program.stderr_text();
    EXPECT_NE(program.stderr_text().find(c.start_line), std::string::npos) << program.stderr_text();
  }
}

TEST(Program, AFailureToRunTheApplicationIsFatalWithItsMessage) {
  // Without a display the toolkit cannot start.
  Program program({}, environment_with({{"SELVO_SHARED_SIGNIN", "0"}, {"DISPLAY", std::nullopt},
                                        {"WAYLAND_DISPLAY", std::nullopt}}));
  ASSERT_GT(program.pid(), 0);
  EXPECT_EQ(program.wait_for_exit(20s), std::optional<int>(1));
  const std::string text = program.stderr_text();
  EXPECT_NE(text.find("error while running selvo desktop shell: "), std::string::npos) << text;
  EXPECT_EQ(text.find("start: off"), std::string::npos) << "the setup hook ran: " << text;
}

}  // namespace

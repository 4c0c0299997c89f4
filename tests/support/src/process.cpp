/*
 * Runs a child process to its end and collects its output, exit status and peak memory. run spawns
 * the child with stdin from /dev/null and both outputs on pipes, drains the pipes, and only then
 * waits, because a child blocked on a full pipe would never exit. environment_with builds an
 * environment for it from the current one.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace support {

namespace {

// The pointers refer into texts, which must stay alive and unchanged while they are used; the
// closing null ends the list as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Reads both pipes until the child closes them, without letting either fill up.
void drain(int out, int err, Ran& into) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&into.out, &into.err};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe also sets revents, and the read then returns 0, which retires it below.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        // poll skips negative descriptors, so the other pipe can still be awaited alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Compares the name before '=': a change to "HOME" drops "HOME=/root" but keeps "HOMEPAGE=x".
    if (!changes.contains(text.substr(0, text.find('=')))) env.push_back(text);
  }
  // A name with no value is left out altogether, which unsets it for the child.
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

Ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> arg_texts = argv, env_texts = env;
  const std::vector<char*> args = pointers(arg_texts), envp = pointers(env_texts);

  int out[2], err[2];
  // Close-on-exec leaves the child just the dup2 copies on stdout and stderr.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  // The parent's write ends must be closed before draining, or the pipes would never report their
  // end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Ran result;
  if (spawned == 0) drain(out[0], err[0], result);
  ::close(out[0]);
  ::close(err[0]);
  if (spawned != 0) return result;
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit code and is reported as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_memory_kib = usage.ru_maxrss;
  return result;
}

bool run_quietly(const std::vector<std::string>& argv) { return run(argv).status == 0; }

}  // namespace support

#pragma once
// Child processes of the shell, started from an argument vector (never a
// shell) with the program looked up on the search path. Children that are
// not waited for are still reaped, so none stays behind as a zombie.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace selvo {

enum class ChildOutput { Inherit, Discard };  // standard output and error; standard input is always inherited

// Runs "which <name>" with its output discarded and waits for it: true when
// it exits with status 0.
bool find_program_with_which(const std::string& name);

// Starts argv[0] with argv[1...] and does not wait for it; a background
// thread reaps it when it ends. Answers its pid or the system's error text.
std::expected<pid_t, std::string> spawn_detached(const std::vector<std::string>& argv, ChildOutput output);

struct BoundedRun {
  pid_t pid;
  std::optional<int> wait_status;  // as from waitpid(); nothing when the time ran out
};

// How long the speech stop run may hold the GUI thread: a wedged speech
// daemon makes "spd-say -C" hang for good.
inline constexpr std::chrono::milliseconds kSpeechStopTimeout{2000};

// Starts argv with inherited standard streams and waits at most `timeout`
// for it to end; a child still running then is left to be reaped when it ends.
std::expected<BoundedRun, std::string> run_and_wait_bounded(const std::vector<std::string>& argv,
                                                            std::chrono::milliseconds timeout);

// The path of the running executable, or the system's error text.
std::expected<std::string, std::string> current_executable_path();

}  // namespace selvo

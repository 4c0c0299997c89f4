#pragma once
// Child processes for tests, always from argument vectors (no shell).
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace support {

// The current environment with some variables replaced (a value) or removed
// (nothing), as NAME=value entries.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes);

struct Ran {
  int status = -1;  // exit status; -1 when it did not start or exit normally
  std::string out, err;
  long peak_memory_kib = 0;  // the child's highest resident set size
};

// Runs argv (looked up on PATH) with standard input from /dev/null and `env`
// as its environment, collects both output streams and waits for it.
Ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env = environment_with({}));

// Runs argv with the same environment and its output thrown away; true on status 0.
bool run_quietly(const std::vector<std::string>& argv);

}  // namespace support

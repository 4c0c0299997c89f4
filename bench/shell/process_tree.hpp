#pragma once
// A program's process tree from /proc: WebKit runs its web and network
// processes as children of the program, so its memory is the tree's.
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace benchproc {

// `root` and all of its descendants alive now.
std::vector<pid_t> tree_of(pid_t root);

struct Memory {
  std::uint64_t rss_kib = 0;  // resident: libraries shared in the tree count once per process
  std::uint64_t pss_kib = 0;  // proportional: shared pages split between all who map them,
                              // on the whole machine, so it moves with other WebKit programs
};

// Resident and proportional set sizes of the processes, summed.
Memory memory_of(const std::vector<pid_t>& processes);

// Running or sleeping: a zombie waiting for its reaper counts as gone.
bool is_alive(pid_t pid);

}  // namespace benchproc

#pragma once
// A program's process tree from /proc: WebKit runs its web and network
// processes as children of the program, so its memory is the tree's.
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace benchproc {

// `root` and all of its descendants alive now.
std::vector<pid_t> tree_of(pid_t root);

// Resident set size of the processes, summed, in KiB. Libraries shared in
// the tree count once per process; the proportional size would count them
// once, but it also changes with whatever else on the machine maps them.
std::uint64_t rss_kib(const std::vector<pid_t>& processes);

// Running or sleeping: a zombie waiting for its reaper counts as gone.
bool is_alive(pid_t pid);

}  // namespace benchproc

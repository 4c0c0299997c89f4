/*
 * Reads /proc afresh on each call to list a process's descendants, sum their memory and tell
 * whether one still runs. The tree walk and the liveness test share one stat parser, and a
 * returned tree is a snapshot that ages as processes come and go.
 */
#include "process_tree.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace benchproc {

namespace {

struct Stat {
  // These defaults survive an unreadable stat file: '?' then reads as not alive, and parent -1
  // keeps the entry out of a real root's tree.
  char state = '?';
  pid_t parent = -1;
};

// The state and parent fields of /proc/<pid>/stat, read after the command
// name, which is in parentheses and may itself hold blanks or parentheses.
Stat stat_of(const std::filesystem::path& proc_entry) {
  std::ifstream file(proc_entry / "stat");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Searching from the end copes with a name like "a) b": "12 (a) b) S 1" gives state S, parent 1.
  const auto name_end = text.rfind(')');
  Stat stat;
  if (name_end == std::string::npos) return stat;
  std::istringstream rest(text.substr(name_end + 1));
  rest >> stat.state >> stat.parent;
  return stat;
}

}  // namespace

std::vector<pid_t> tree_of(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    children.emplace(stat_of(entry.path()).parent, static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> tree{root};
  // Indexing stays valid while push_back grows the vector; root 10 with child 11, itself parent of
  // 13, gives 10, 11, 13.
  for (size_t next = 0; next < tree.size(); ++next) {
    auto [first, last] = children.equal_range(tree[next]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

Memory memory_of(const std::vector<pid_t>& processes) {
  Memory total;
  for (pid_t pid : processes) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    std::uint64_t value = 0;
    while (rollup >> key) {
      // Whole-word matching leaves out keys such as "Pss_Anon:"; a process already gone adds
      // nothing.
      if (key == "Rss:" && rollup >> value) total.rss_kib += value;
      else if (key == "Pss:" && rollup >> value) total.pss_kib += value;
    }
  }
  return total;
}

bool is_alive(pid_t pid) {
  const char state = stat_of("/proc/" + std::to_string(pid)).state;
  return state != '?' && state != 'Z' && state != 'X';
}

}  // namespace benchproc

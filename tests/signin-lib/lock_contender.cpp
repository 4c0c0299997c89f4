// Child process of the lock tests.
//
//   lock_contender <dir> <marks> <rounds>
//     takes the device lock `rounds` times and appends "enter <pid>" and
//     "leave <pid>" lines to `marks` while it holds it.
//   lock_contender --abandon <dir> <counter>
//     waits until its standard input closes (so that many start together),
//     takes the lock once, checks through the shared counter file that it is
//     the only holder, then leaves the lock file behind, stale, as a holder
//     that died would. In this mode every removal of "device.lock" is
//     preceded by a pause, to widen the window between a takeover's look at
//     the file and its removal.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "signin/lock.hpp"

namespace {

bool g_pause_before_removal = false;

void pause_if_lock_file(const char* path) {
  const std::string_view name(path);
  if (g_pause_before_removal && name.ends_with("device.lock")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void mark(int fd, const char* what) {
  const std::string line = std::string(what) + " " + std::to_string(::getpid()) + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(3);
}

int take_turns(const std::filesystem::path& dir, const char* marks, int rounds) {
  const int fd = ::open(marks, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return 2;
  for (int i = 0; i < rounds; ++i) {
    auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(60));
    if (!lock) return 1;
    mark(fd, "enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    mark(fd, "leave");
  }
  return 0;
}

int take_and_abandon(const std::filesystem::path& dir, const char* counter_file) {
  const int fd = ::open(counter_file, O_RDWR);
  if (fd < 0) return 2;
  void* shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (shared == MAP_FAILED) return 2;
  std::atomic_ref<int> holders(*static_cast<int*>(shared));

  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  g_pause_before_removal = true;

  auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(60));
  if (!lock) return 1;
  const bool alone_at_entry = holders.fetch_add(1) == 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool alone_at_exit = holders.fetch_sub(1) == 1;

  // Dated back past the stale age and left behind: the next contenders all
  // race to take it over.
  struct timespec back[2] {};
  ::clock_gettime(CLOCK_REALTIME, &back[0]);
  back[0].tv_sec -= 25;
  back[1] = back[0];
  if (::utimensat(AT_FDCWD, lock->path().c_str(), back, AT_SYMLINK_NOFOLLOW) != 0) std::_Exit(2);
  std::_Exit(alone_at_entry && alone_at_exit ? 0 : 5);
}

}  // namespace

// The linker routes the lock code's removals here (-Wl,--wrap).
extern "C" int __real_unlink(const char* path);
extern "C" int __real_unlinkat(int dirfd, const char* path, int flags);
extern "C" int __wrap_unlink(const char* path) {
  pause_if_lock_file(path);
  return __real_unlink(path);
}
extern "C" int __wrap_unlinkat(int dirfd, const char* path, int flags) {
  pause_if_lock_file(path);
  return __real_unlinkat(dirfd, path, flags);
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--abandon") == 0) return take_and_abandon(argv[2], argv[3]);
  if (argc == 4) return take_turns(argv[1], argv[2], std::atoi(argv[3]));
  return 64;
}

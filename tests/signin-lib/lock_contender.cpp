// Child process of the lock test: takes the device lock `rounds` times and
// appends "enter <pid>" and "leave <pid>" lines to a shared file while it
// holds it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "signin/lock.hpp"

namespace {

void mark(int fd, const char* what) {
  const std::string line = std::string(what) + " " + std::to_string(::getpid()) + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  const std::filesystem::path dir = argv[1];
  const int fd = ::open(argv[2], O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return 2;
  const int rounds = std::atoi(argv[3]);
  for (int i = 0; i < rounds; ++i) {
    auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(60));
    if (!lock) return 1;
    mark(fd, "enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    mark(fd, "leave");
  }
  return 0;
}

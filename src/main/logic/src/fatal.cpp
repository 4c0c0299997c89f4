#include "selvo/fatal.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace selvo {

void fatal(std::string_view message) {
  std::string line(message);
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::_exit(1);
}

}  // namespace selvo

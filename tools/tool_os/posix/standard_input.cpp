// Standard input over read(2), interrupted reads retried.
#include "tool_os/standard_input.h"

#include <unistd.h>

#include <cerrno>

namespace quarn::os {

std::string read_standard_input() {
  std::string all;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace quarn::os

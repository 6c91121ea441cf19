// Arguments on POSIX: already bytes, taken as UTF-8.
#include "tool_os/arguments.h"

namespace quarn::os {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace quarn::os

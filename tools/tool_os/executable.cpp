// Programs on disk: the PATH search, the same on every system.
#include "tool_os/executable.h"

#include <algorithm>

#include "platform/profile.h"
#include "tool_os/environment.h"

namespace quarn::os {
namespace {

// What separates the folders of PATH.
#if defined(_WIN32)
constexpr char kPathListSeparator = ';';
#else
constexpr char kPathListSeparator = ':';
#endif

}  // namespace

bool is_on_path(const std::string& name) {
  const std::string folders = environment_variable("PATH").value_or("");
  const std::string file = program_file_name(name);
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(kPathListSeparator, start), folders.size());
    if (end > start &&
        is_executable_file(platform::join_path(folders.substr(start, end - start), file))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace quarn::os

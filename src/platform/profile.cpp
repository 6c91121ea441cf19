// Paths within the profile folder: the part that is the same on every system.
#include "platform/profile.h"

namespace quarn::platform {
namespace {

// The separators a path may hold; the first is the one the system writes.
#if defined(_WIN32)
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && kSeparators.find(path.back()) == std::string_view::npos) {
    path += kSeparators.front();
  }
  path += name;
  return path;
}

}  // namespace quarn::platform

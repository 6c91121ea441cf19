// Paths on POSIX: bytes on both sides, taken as UTF-8.
#include "tool_os/file_paths.h"

namespace quarn::os {

std::filesystem::path file_path(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string path_text(const std::filesystem::path& path) { return path.string(); }

}  // namespace quarn::os

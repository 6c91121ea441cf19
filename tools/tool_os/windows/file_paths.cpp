// Paths on Windows: UTF-16 underneath.
#include "tool_os/file_paths.h"

#include "platform/windows/utf16.h"

namespace quarn::os {

std::filesystem::path file_path(std::string_view utf8) {
  return std::filesystem::path(platform::to_utf16(utf8).value_or(std::wstring()));
}

std::string path_text(const std::filesystem::path& path) {
  return platform::to_utf8(path.native());
}

}  // namespace quarn::os

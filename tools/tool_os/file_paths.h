// UTF-8 paths as the standard library's path type, and back, for the tools' streams and folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn::os {

// A UTF-8 path as the standard library's path type.
std::filesystem::path file_path(std::string_view utf8);

// The UTF-8 text of a path.
std::string path_text(const std::filesystem::path& path);

}  // namespace quarn::os

// Programs on disk, over GetModuleFileNameW and GetFileAttributesW.
#include "tool_os/executable.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/windows/utf16.h"

namespace quarn::os {

using platform::to_utf16;
using platform::to_utf8;

namespace {

// Whether `name` ends in ".exe", in any case.
bool has_exe_suffix(std::string_view name) {
  if (name.size() < 4) return false;
  std::string suffix(name.substr(name.size() - 4));
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return suffix == ".exe";
}

}  // namespace

std::string executable_path() {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return std::string();
  return to_utf8(std::wstring_view(buffer.data(), n));
}

std::string program_file_name(std::string_view name) {
  return has_exe_suffix(name) ? std::string(name) : std::string(name) + ".exe";
}

// Windows runs any regular file it can read; a program is one whose name ends in .exe.
bool is_executable_file(const std::string& path) {
  const auto wide = to_utf16(path);
  if (!wide) return false;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  return has_exe_suffix(path);
}

}  // namespace quarn::os

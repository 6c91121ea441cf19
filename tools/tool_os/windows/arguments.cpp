// Arguments on Windows: main's argv is in the ANSI code page, so the arguments come from the wide
// command line.
#include "tool_os/arguments.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/windows/utf16.h"

namespace quarn::os {

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(platform::to_utf8(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  return args;
}

}  // namespace quarn::os

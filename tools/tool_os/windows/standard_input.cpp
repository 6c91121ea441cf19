// Standard input over ReadFile on the standard handle: raw, without text-mode translation.
#include "tool_os/standard_input.h"

#include <windows.h>

namespace quarn::os {

std::string read_standard_input() {
  std::string all;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return all;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
  return all;
}

}  // namespace quarn::os

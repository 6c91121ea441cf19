// A tool's standard input, read whole.
#pragma once

#include <string>

namespace quarn::os {

// Everything left on standard input, raw (no text-mode translation); stops at the first error.
std::string read_standard_input();

}  // namespace quarn::os

// A tool's command-line arguments, as UTF-8 on every system.
#pragma once

#include <string>
#include <vector>

namespace quarn::os {

// The arguments after the program's name, in UTF-8. `argc` and `argv` are main's; where the
// system hands main another encoding, the arguments are read from the system instead.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace quarn::os

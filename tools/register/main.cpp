// quarn-host-register: installs, removes and checks the host's native-messaging manifests.
#include <cstdio>
#include <string>
#include <vector>

#include "register/registration.h"
#include "tool_os/arguments.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = quarn::os::program_arguments(argc, argv);
  const auto options = quarn::reg::parse_arguments(args);
  const quarn::reg::Outcome outcome =
      options ? quarn::reg::run_command(options.value()) : options.error();
  for (const std::string& line : outcome.lines) {
    // The usage text carries its own line ends.
    std::fputs(line.c_str(), stdout);
    if (line.empty() || line.back() != '\n') std::fputc('\n', stdout);
  }
  return outcome.exit_status;
}

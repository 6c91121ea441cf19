// EnvironmentGuard over the platform's environment variables.
#include "testing/environment_guard.h"

#include "tool_os/environment.h"

namespace quarn::test {

EnvironmentGuard::~EnvironmentGuard() {
  // Newest first, so that a variable set twice gets its very first value back.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    os::set_environment_variable(it->first, it->second);
  }
}

void EnvironmentGuard::set(const std::string& name, const std::optional<std::string>& value) {
  saved_.emplace_back(name, os::environment_variable(name));
  os::set_environment_variable(name, value);
}

}  // namespace quarn::test

// A child's limits through setrlimit, and its user through setgroups, setgid and setuid.
#include "testing/os/child_limits.h"

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quarn::test {

bool apply_child_limits(const ChildLimits& limits) {
  if (limits.memory_limit > 0) {
    const rlimit limit{limits.memory_limit, limits.memory_limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
  }
  if (limits.allow_core_file) {
    const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_CORE, &limit) != 0) return false;
  }
  if (limits.run_as_uid >= 0) {
    const auto id = static_cast<uid_t>(limits.run_as_uid);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return false;
  }
  return true;
}

}  // namespace quarn::test

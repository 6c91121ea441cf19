// What a test asks of a child process before it becomes the program it runs: another user, and
// limits on its memory and core file. The tools never ask it (os/child_process.h).
#pragma once

#include <cstddef>

namespace quarn::test {

struct ChildLimits {
  int run_as_uid = -1;           // >= 0: the child's user and group id (needs root)
  std::size_t memory_limit = 0;  // > 0: the most address space the child may have, in bytes
  bool allow_core_file = false;  // the child starts with no limit on the size of a core file
};

// Applies `limits` to the calling process, a child between fork and exec: async-signal-safe calls
// only. False when the system refuses one. Windows has no such step: nothing is applied there,
// and the tests that need the limits run on Linux only.
bool apply_child_limits(const ChildLimits& limits);

}  // namespace quarn::test

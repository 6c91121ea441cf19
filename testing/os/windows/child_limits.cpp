// A child's limits: Windows has no step between the start of a child and its program's.
#include "testing/os/child_limits.h"

namespace quarn::test {

bool apply_child_limits(const ChildLimits&) { return true; }

}  // namespace quarn::test

// Windows has no listener that defers its accepting until data arrives.
#include "testing/os/deferring_listener.h"

namespace quarn::test {

std::optional<DeferringListener> DeferringListener::open() { return std::nullopt; }

std::string DeferringListener::received(int) const { return {}; }

DeferringListener::~DeferringListener() = default;

}  // namespace quarn::test

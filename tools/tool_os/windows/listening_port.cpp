// Who listens on a loopback port: Windows names a listener's process, not its user, and Wine not
// even that, so the tools do not tell.
#include "tool_os/listening_port.h"

namespace quarn::os {

PortListener loopback_listener(std::uint16_t) { return PortListener::kUnknown; }

}  // namespace quarn::os

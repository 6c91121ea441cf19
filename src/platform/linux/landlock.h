// The Landlock layers of the confinement: the walls the kernel puts around files and TCP ports,
// where it has them. Each layer only ever narrows what the process may do, for the rest of its
// life.
#pragma once

#include <cstdint>

namespace quarn::platform::landlock {

// The Landlock ABI of the running kernel; 0 when it has none or has it turned off.
int abi();

// The start: no file may be written, made, removed, renamed, linked, truncated or executed, no
// device controlled (ABI 5), no TCP port bound (ABI 4), and no signal or abstract socket may reach
// outside the process (ABI 6). Reading is not handled, so it stays allowed everywhere.
void refuse_writing(int abi);

// No TCP connection at all (ABI 4).
void refuse_connections(int abi);

// TCP connections to `port` only (ABI 4).
void connect_only_to(int abi, std::uint16_t port);

}  // namespace quarn::platform::landlock

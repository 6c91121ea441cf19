// Who listens on a loopback TCP port, found without connecting to it or sending it anything.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quarn::os {

enum class PortListener {
  kNobody,       // no socket listens where a connection to 127.0.0.1:port would arrive
  kThisUser,     // every such socket belongs to the user this process runs as
  kAnotherUser,  // one of them belongs to someone else
  kUnknown,      // this system does not tell
};

// Who listens on 127.0.0.1:`port` (or on every address, which takes it too).
PortListener loopback_listener(std::uint16_t port);

// The user ids of the listening sockets in one of Linux's socket tables (the text of
// /proc/net/tcp or /proc/net/tcp6) that a connection to 127.0.0.1:`port` would reach.
std::vector<unsigned> listening_uids(std::string_view table, std::uint16_t port);

}  // namespace quarn::os

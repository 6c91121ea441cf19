// Who listens on a loopback port, from the kernel's socket tables of this network namespace:
// each row names its socket's owner, so nothing is connected to and nothing is sent.
#include "tool_os/listening_port.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace quarn::os {

PortListener loopback_listener(std::uint16_t port) {
  bool readable = false;
  std::vector<unsigned> uids;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(path);
    if (!in) continue;
    readable = true;
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (unsigned uid : listening_uids(table, port)) uids.push_back(uid);
  }
  if (!readable) return PortListener::kUnknown;
  if (uids.empty()) return PortListener::kNobody;
  for (unsigned uid : uids) {
    if (uid != static_cast<unsigned>(::getuid())) return PortListener::kAnotherUser;
  }
  return PortListener::kThisUser;
}

}  // namespace quarn::os

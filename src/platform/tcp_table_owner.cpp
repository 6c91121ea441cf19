// The owner of a loopback peer from a table of TCP connections: which rows count, and whose they
// are.
#include "platform/tcp_table_owner.h"

#include <optional>

namespace quarn::platform {

bool table_peer_runs_as_our_user(std::span<const TcpTableRow> rows, const ConnectionEnds& ends,
                                 const std::function<ProcessUser(std::uint32_t)>& user_of) {
  std::optional<std::uint32_t> owner;
  for (const TcpTableRow& row : rows) {
    // The far end is a connection of its own, whose own end is our peer.
    if (row.local != ends.peer || row.remote != ends.local) continue;
    if (row.state == TcpTableRow::State::kOther) continue;
    if (owner && *owner != row.process) return false;
    owner = row.process;
  }
  if (!owner || *owner == 0) return false;
  return user_of(*owner) == ProcessUser::kOurs;
}

}  // namespace quarn::platform

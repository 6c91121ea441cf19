// Who holds the far end of a loopback connection, decided from a table of the system's TCP
// connections, as Windows keeps one (GetExtendedTcpTable): the rule apart from the calls that
// read the table and a process's user (windows/socket_owner.cpp), so that it is tested on every
// system.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/socket.h"

namespace quarn::platform {

// One row of the table: a connection's own end, its far end, its state and the process that holds
// it (0: none the system names).
struct TcpTableRow {
  enum class State { kSynReceived, kEstablished, kOther };
  Endpoint local;
  Endpoint remote;
  State state = State::kOther;
  std::uint32_t process = 0;
};

// Whom a process runs as, against this process's user.
enum class ProcessUser { kOurs, kOther, kUnknown };

// Whether the far end of our connection `ends` is held by a process of our user. The far end is
// the row whose own end is our peer and whose far end is us. Only the row of a live connection
// (established, or received and being established) names its owner: a connection that its process
// let go (closing, or closed) belongs to no one. False for an empty table, no such row, no process
// named (0), live rows that name different processes, and an owner whose user is another's or
// cannot be told.
bool table_peer_runs_as_our_user(std::span<const TcpTableRow> rows, const ConnectionEnds& ends,
                                 const std::function<ProcessUser(std::uint32_t)>& user_of);

}  // namespace quarn::platform

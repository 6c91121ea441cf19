// The owner of a loopback peer, from the kernel's socket diagnostics (NETLINK_SOCK_DIAG).
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/posix/descriptor.h"
#include "platform/socket.h"

namespace quarn::platform {
namespace {

// What the kernel's socket diagnostics tell of one TCP socket.
struct SocketFacts {
  std::uint8_t state = 0;
  uid_t uid = 0;
  std::uint32_t inode = 0;  // of the socket's file; 0 while no process holds one
};

// One exact lookup, as `ss` makes them, of the socket whose own end is `own` and whose far end is
// `far`; a far end of address 0 and port 0 names the listener that takes connections to `own`.
// Nothing when there is no such socket or the kernel does not answer.
std::optional<SocketFacts> look_up(const Descriptor& diag, const Endpoint& own,
                                   const Endpoint& far) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  request.body.id.idiag_sport = own.port;
  request.body.id.idiag_dport = far.port;
  request.body.id.idiag_src[0] = own.address;
  request.body.id.idiag_dst[0] = far.address;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(diag.get(), &request, sizeof request, 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return std::nullopt;

  // One answer: the socket's description, or an error (no such socket).
  alignas(nlmsghdr) unsigned char answer[1024];
  ssize_t got;
  do {
    got = ::recv(diag.get(), answer, sizeof answer, 0);
  } while (got < 0 && errno == EINTR);
  if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
  nlmsghdr header;
  std::memcpy(&header, answer, sizeof header);
  if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header.nlmsg_len > static_cast<std::uint32_t>(got) ||
      header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::nullopt;
  }
  inet_diag_msg found;
  std::memcpy(&found, answer + NLMSG_HDRLEN, sizeof found);
  // The lookup is exact, but the answer is checked against the question all the same.
  if (found.id.idiag_sport != own.port || found.id.idiag_dport != far.port) return std::nullopt;
  return SocketFacts{found.idiag_state, found.idiag_uid, found.idiag_inode};
}

// The user that owns the far end of our connection. Only a socket that a process holds has an
// owner to tell, and the kernel names it from the socket's file: our peer's own socket once it is
// accepted; until then (still in the listener's queue, or held half-open by a listener that
// defers accepting until data arrives) the kernel names no owner for it (Linux 6.1 says user 0,
// later kernels the listener's), and it belongs to the listener that will accept it. A closed
// connection, or anything else, has no owner at all.
std::optional<uid_t> owner_of_peer(const ConnectionEnds& ends) {
  const Descriptor diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (diag.get() < 0) return std::nullopt;
  // The far end is a socket of its own, whose own end is our peer.
  const auto peer = look_up(diag, ends.peer, ends.local);
  if (!peer) return std::nullopt;
  if (peer->state == TCP_ESTABLISHED && peer->inode != 0) return peer->uid;
  if ((peer->state != TCP_ESTABLISHED && peer->state != TCP_SYN_RECV) || peer->inode != 0) {
    return std::nullopt;
  }
  const auto listener = look_up(diag, ends.peer, Endpoint{});
  if (!listener || listener->state != TCP_LISTEN || listener->inode == 0) return std::nullopt;
  return listener->uid;
}

}  // namespace

bool peer_runs_as_our_user(const ConnectionEnds& ends) {
  const auto owner = owner_of_peer(ends);
  return owner && *owner == ::geteuid();
}

}  // namespace quarn::platform

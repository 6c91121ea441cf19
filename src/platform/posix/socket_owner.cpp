// The owner of a loopback peer, from the kernel's socket diagnostics (NETLINK_SOCK_DIAG).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket.h"

#if defined(__linux__)
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/descriptor.h"

namespace quarn::platform {
namespace {

#if defined(__linux__)

// The user that owns the TCP socket whose own end is `peer` and whose far end is `us`: one exact
// lookup, as `ss` makes them. Only an established socket has an owner to tell: one still waiting
// in the listener's queue belongs to the listener's owner, an accepted one to the user of the
// process that accepted it. What the kernel keeps of a half-open connection (a listener that
// defers accepting until data arrives holds ours so) and of a closed one is no socket of anyone's:
// the answer names user 0 for it, which is no owner at all.
bool owner_of(const Endpoint& peer, const Endpoint& us, uid_t& owner) {
  Descriptor diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (diag.get() < 0) return false;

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
  request.body.id.idiag_sport = peer.port;
  request.body.id.idiag_dport = us.port;
  request.body.id.idiag_src[0] = peer.address;
  request.body.id.idiag_dst[0] = us.address;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(diag.get(), &request, sizeof request, 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return false;

  // One answer: the socket's description, or an error (no such socket).
  alignas(nlmsghdr) unsigned char answer[1024];
  ssize_t got;
  do {
    got = ::recv(diag.get(), answer, sizeof answer, 0);
  } while (got < 0 && errno == EINTR);
  if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return false;
  nlmsghdr header;
  std::memcpy(&header, answer, sizeof header);
  if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header.nlmsg_len > static_cast<std::uint32_t>(got) ||
      header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return false;
  }
  inet_diag_msg found;
  std::memcpy(&found, answer + NLMSG_HDRLEN, sizeof found);
  // The lookup is exact, but the answer is checked against the question all the same.
  if (found.id.idiag_sport != peer.port || found.id.idiag_dport != us.port) return false;
  if (found.idiag_state != TCP_ESTABLISHED) return false;
  owner = found.idiag_uid;
  return true;
}

#endif

}  // namespace

bool peer_runs_as_our_user(const ConnectionEnds& ends) {
#if defined(__linux__)
  // The far end is a socket of its own, whose local end is our peer.
  uid_t owner = 0;
  return owner_of(ends.peer, ends.local, owner) && owner == ::geteuid();
#else
  (void)ends;
  return false;  // no way to tell here: the token is not handed to an unknown owner
#endif
}

}  // namespace quarn::platform

// The calls of a loopback connection over POSIX sockets.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/deadline.h"

namespace quarn::platform {
namespace {

int fd_of(const Socket& socket) { return static_cast<int>(socket.handle()); }

std::optional<Endpoint> endpoint_of(int fd, int (*name)(int, sockaddr*, socklen_t*)) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (name(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || size != sizeof address) {
    return std::nullopt;
  }
  return Endpoint{address.sin_addr.s_addr, address.sin_port};
}

}  // namespace

std::optional<Socket> Socket::open_tcp() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  return Socket(fd);
}

Socket::Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

Socket::~Socket() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool set_blocking(const Socket& socket, bool blocking) {
  const int flags = ::fcntl(fd_of(socket), F_GETFL);
  if (flags < 0) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd_of(socket), F_SETFL, wanted) == 0;
}

ConnectStart start_connect(const Socket& socket, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_of(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return ConnectStart::kConnected;
  }
  // An interrupted connect goes on in the background, just like one under way.
  return errno == EINPROGRESS || errno == EINTR ? ConnectStart::kUnderWay : ConnectStart::kRefused;
}

// Writable means finished, for better or worse: SO_ERROR tells which.
Result<Done, LoopbackError> await_connection(const Socket& socket, int limit_ms) {
  const Deadline connecting(limit_ms);
  for (;;) {
    const int left = connecting.limit_for(limit_ms);
    if (left <= 0) return fail(LoopbackError::kTimeout);
    pollfd watch{fd_of(socket), POLLOUT, 0};
    const int n = ::poll(&watch, 1, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(LoopbackError::kConnect);
    if (n == 0) return fail(LoopbackError::kTimeout);
    break;
  }
  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(fd_of(socket), SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0) {
    return fail(LoopbackError::kConnect);
  }
  return Done{};
}

SocketCall send_some(const Socket& socket, std::string_view bytes) {
  // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE.
  const ssize_t n = ::send(fd_of(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (n > 0) return {SocketCall::Kind::kMoved, static_cast<std::size_t>(n)};
  if (n < 0 && errno == EINTR) return {SocketCall::Kind::kInterrupted};
  return {SocketCall::Kind::kFailed};
}

SocketCall receive_some(const Socket& socket, std::span<char> buffer) {
  const ssize_t n = ::recv(fd_of(socket), buffer.data(), buffer.size(), 0);
  if (n > 0) return {SocketCall::Kind::kMoved, static_cast<std::size_t>(n)};
  if (n == 0) return {SocketCall::Kind::kEnd};
  if (errno == EINTR) return {SocketCall::Kind::kInterrupted};
  if (errno == ESHUTDOWN) return {SocketCall::Kind::kEnd};
  // EAGAIN / EWOULDBLOCK: the receive limit ran out.
  return {SocketCall::Kind::kFailed};
}

void set_call_limit(const Socket& socket, Direction direction, int ms) {
  timeval limit{};
  limit.tv_sec = ms / 1000;
  limit.tv_usec = (ms % 1000) * 1000;
  const int option = direction == Direction::kSend ? SO_SNDTIMEO : SO_RCVTIMEO;
  // A limit that cannot be set is not a failure of the connection.
  (void)::setsockopt(fd_of(socket), SOL_SOCKET, option, &limit, sizeof limit);
}

std::optional<ConnectionEnds> connection_ends(const Socket& socket) {
  const auto local = endpoint_of(fd_of(socket), ::getsockname);
  const auto peer = endpoint_of(fd_of(socket), ::getpeername);
  if (!local || !peer) return std::nullopt;
  return ConnectionEnds{*local, *peer};
}

}  // namespace quarn::platform

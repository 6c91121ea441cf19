// The calls of a loopback connection over Windows Sockets.
#include "platform/socket.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/windows/winsock.h"

namespace quarn::platform {
namespace {

SOCKET socket_of(const Socket& socket) { return static_cast<SOCKET>(socket.handle()); }

std::optional<Endpoint> endpoint_of(SOCKET socket, int(WSAAPI* name)(SOCKET, sockaddr*, int*)) {
  sockaddr_in address{};
  int size = sizeof address;
  if (name(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0 || size != sizeof address) {
    return std::nullopt;
  }
  return Endpoint{address.sin_addr.s_addr, address.sin_port};
}

// Both calls take an int count.
int call_size(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

std::optional<Socket> Socket::open_tcp() {
  if (!start_sockets()) return std::nullopt;
  // Overlapped, as socket() makes them, so that SO_RCVTIMEO and SO_SNDTIMEO apply.
  const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return std::nullopt;
  // Not inherited by child processes (older systems ignore the WSASocketW flag).
  (void)SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  return Socket(static_cast<std::intptr_t>(socket));
}

Socket::Socket(Socket&& other) noexcept
    : handle_(std::exchange(other.handle_, static_cast<std::intptr_t>(INVALID_SOCKET))) {}

Socket::~Socket() {
  if (socket_of(*this) != INVALID_SOCKET) closesocket(socket_of(*this));
}

bool set_blocking(const Socket& socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(socket_of(socket), FIONBIO, &non_blocking) == 0;
}

ConnectStart start_connect(const Socket& socket, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket_of(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
      0) {
    return ConnectStart::kConnected;
  }
  return WSAGetLastError() == WSAEWOULDBLOCK ? ConnectStart::kUnderWay : ConnectStart::kRefused;
}

// In the write set, the connection stands; otherwise its pending error tells.
Result<Done, LoopbackError> await_connection(const Socket& socket, int limit_ms) {
  const SOCKET s = socket_of(socket);
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval limit{};
  limit.tv_sec = limit_ms / 1000;
  limit.tv_usec = (limit_ms % 1000) * 1000;
  const int n = select(0, nullptr, &writable, &failed, &limit);
  if (n == SOCKET_ERROR) return fail(LoopbackError::kConnect);
  if (n == 0) return fail(LoopbackError::kTimeout);
  if (FD_ISSET(s, &writable)) return Done{};
  int pending = 0;
  int size = sizeof pending;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &size) != 0 ||
      pending != 0) {
    return fail(LoopbackError::kConnect);
  }
  return Done{};
}

SocketCall send_some(const Socket& socket, std::string_view bytes) {
  const int n = send(socket_of(socket), bytes.data(), call_size(bytes.size()), 0);
  if (n > 0) return {SocketCall::Kind::kMoved, static_cast<std::size_t>(n)};
  if (n == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) return {SocketCall::Kind::kInterrupted};
  return {SocketCall::Kind::kFailed};
}

SocketCall receive_some(const Socket& socket, std::span<char> buffer) {
  const int n = recv(socket_of(socket), buffer.data(), call_size(buffer.size()), 0);
  if (n > 0) return {SocketCall::Kind::kMoved, static_cast<std::size_t>(n)};
  if (n == 0) return {SocketCall::Kind::kEnd};
  const int error = WSAGetLastError();
  if (error == WSAEINTR) return {SocketCall::Kind::kInterrupted};
  if (error == WSAESHUTDOWN) return {SocketCall::Kind::kEnd};
  // WSAETIMEDOUT: the receive limit ran out.
  return {SocketCall::Kind::kFailed};
}

void set_call_limit(const Socket& socket, Direction direction, int ms) {
  // Windows takes these limits as a DWORD of milliseconds, above 0 here (0 means none). One that
  // cannot be set is not a failure of the connection.
  const DWORD limit = static_cast<DWORD>(ms);
  const int option = direction == Direction::kSend ? SO_SNDTIMEO : SO_RCVTIMEO;
  (void)setsockopt(socket_of(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&limit),
                   sizeof limit);
}

std::optional<ConnectionEnds> connection_ends(const Socket& socket) {
  const auto local = endpoint_of(socket_of(socket), getsockname);
  const auto peer = endpoint_of(socket_of(socket), getpeername);
  if (!local || !peer) return std::nullopt;
  return ConnectionEnds{*local, *peer};
}

}  // namespace quarn::platform

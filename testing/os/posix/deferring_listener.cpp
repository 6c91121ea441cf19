// A listener with TCP_DEFER_ACCEPT, over socket, setsockopt, bind and listen.
#include "testing/os/deferring_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarn::test {

std::optional<DeferringListener> DeferringListener::open() {
#if defined(TCP_DEFER_ACCEPT)
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // Long past any test: the connection stays half-open for as long as the listener lives.
  const int seconds = 600;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return DeferringListener(fd, ntohs(address.sin_port));
#else
  return std::nullopt;
#endif
}

std::string DeferringListener::received(int timeout_ms) const {
  pollfd ready{static_cast<int>(handle_), POLLIN, 0};
  if (::poll(&ready, 1, timeout_ms) != 1) return {};
  const int peer = ::accept4(static_cast<int>(handle_), nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return {};
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd readable{peer, POLLIN, 0};
    if (::poll(&readable, 1, timeout_ms) != 1) break;
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(peer);
  return bytes;
}

DeferringListener::~DeferringListener() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace quarn::test

// The loopback connection: the exchange's deadline and the send and receive loops, the same on
// every system over the calls of socket.h.
#include "platform/loopback.h"

#include <utility>

#include "base/deadline.h"
#include "platform/call_limit.h"
#include "platform/socket.h"

namespace quarn::platform {
namespace {

// Connects `socket` to 127.0.0.1:port, waiting at most `connect_ms` and never past `exchange`.
// The request goes out without blocking and the socket blocks again at once, which leaves the
// request running while this waits for it with a limit.
Result<Done, LoopbackError> connect_to_loopback(const Socket& socket, std::uint16_t port,
                                                int connect_ms, const Deadline& exchange) {
  if (!set_blocking(socket, false)) return fail(LoopbackError::kSocket);
  const ConnectStart started = start_connect(socket, port);
  if (!set_blocking(socket, true)) return fail(LoopbackError::kSocket);
  switch (started) {
    case ConnectStart::kConnected:
      return Done{};
    case ConnectStart::kRefused:
      return fail(LoopbackError::kConnect);
    case ConnectStart::kUnderWay:
      break;
  }
  const int limit_ms = exchange.limit_for(connect_ms);
  if (limit_ms <= 0) return fail(LoopbackError::kTimeout);
  return await_connection(socket, limit_ms);
}

class SocketConnection final : public LoopbackConnection {
 public:
  SocketConnection(Socket socket, const Deadline& exchange, const LoopbackLimits& limits)
      : socket_(std::move(socket)),
        exchange_(exchange),
        send_limit_(limits.send_ms),
        receive_limit_(limits.receive_ms) {}

  bool send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (!send_limit_.ready(exchange_,
                             [this](int ms) { set_call_limit(socket_, Direction::kSend, ms); })) {
        return false;
      }
      const SocketCall sent = send_some(socket_, bytes);
      if (sent.kind == SocketCall::Kind::kInterrupted) continue;
      if (sent.kind != SocketCall::Kind::kMoved) return false;
      bytes.remove_prefix(sent.size);
    }
    return true;
  }

  Received receive(std::span<char> buffer) override {
    if (buffer.empty()) return {Received::Kind::kFailed};
    for (;;) {
      if (!receive_limit_.ready(
              exchange_, [this](int ms) { set_call_limit(socket_, Direction::kReceive, ms); })) {
        return {Received::Kind::kFailed};
      }
      const SocketCall got = receive_some(socket_, buffer);
      switch (got.kind) {
        case SocketCall::Kind::kMoved:
          return {Received::Kind::kData, got.size};
        case SocketCall::Kind::kEnd:
          return {Received::Kind::kEnd};
        case SocketCall::Kind::kInterrupted:
          continue;
        case SocketCall::Kind::kFailed:
          return {Received::Kind::kFailed};
      }
    }
  }

  bool peer_is_same_user() override {
    const auto ends = connection_ends(socket_);
    if (!ends) return false;
    // A connection to a free port can meet itself: the same address at both ends, and nobody
    // listening.
    if (ends->local == ends->peer) return false;
    return peer_runs_as_our_user(*ends);
  }

 private:
  Socket socket_;
  Deadline exchange_;  // every call ends by this
  CallLimit send_limit_;
  CallLimit receive_limit_;
};

}  // namespace

Result<std::unique_ptr<LoopbackConnection>, LoopbackError> connect_loopback(
    std::uint16_t port, const LoopbackLimits& limits) {
  // The exchange's time starts now, the connection included.
  const Deadline exchange(limits.exchange_ms);
  auto socket = Socket::open_tcp();
  if (!socket) return fail(LoopbackError::kSocket);
  auto connected = connect_to_loopback(*socket, port, limits.connect_ms, exchange);
  if (!connected) return fail(connected.error());
  return std::unique_ptr<LoopbackConnection>(
      std::make_unique<SocketConnection>(std::move(*socket), exchange, limits));
}

}  // namespace quarn::platform

// One TCP socket of this system and the calls a loopback connection makes on it. Each system's
// socket.cpp holds the calls; loopback.cpp, what is the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "base/system.h"

namespace quarn::platform {

// A socket (a descriptor on POSIX, a SOCKET on Windows), closed when the object goes. Move-only.
class Socket {
 public:
  // An IPv4 TCP socket that child processes do not inherit; nothing when the system refuses one.
  static std::optional<Socket> open_tcp();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&&) = delete;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  std::intptr_t handle() const { return handle_; }

 private:
  explicit Socket(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// Switches the socket's calls between blocking and returning at once; false when it cannot.
bool set_blocking(const Socket& socket, bool blocking);

// How a connection request to 127.0.0.1:port on a socket that does not block went.
enum class ConnectStart {
  kConnected,  // at once
  kUnderWay,   // the request is on its way: await_connection tells how it ends
  kRefused,    // it failed at once
};
ConnectStart start_connect(const Socket& socket, std::uint16_t port);

// Waits at most `limit_ms` (above 0) for a connection under way to be made: kTimeout when the
// time runs out, kConnect when it failed.
Result<Done, LoopbackError> await_connection(const Socket& socket, int limit_ms);

// What one send or receive call did.
struct SocketCall {
  enum class Kind {
    kMoved,        // `size` bytes (at least one) were sent or received
    kInterrupted,  // a signal came first: the call may be made again
    kEnd,          // the other side ended the stream (receive only)
    kFailed,       // the call's time limit ran out, or the call failed
  };
  Kind kind;
  std::size_t size = 0;
};

// One send of the front of `bytes` (not empty); a peer that went away fails the call, it does not
// end the process.
SocketCall send_some(const Socket& socket, std::string_view bytes);

// One receive into `buffer` (not empty).
SocketCall receive_some(const Socket& socket, std::span<char> buffer);

// The time limit of each later send, or receive, call on `socket`: `ms` above 0 (a zero limit means
// none at all on every system). A limit that cannot be set is left out.
enum class Direction { kSend, kReceive };
void set_call_limit(const Socket& socket, Direction direction, int ms);

// One end of an IPv4 connection, both numbers in network byte order as the system keeps them.
struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

// The two ends of a connected socket.
struct ConnectionEnds {
  Endpoint local;
  Endpoint peer;
};

// Where `socket` is connected from and to; nothing when the system cannot tell.
std::optional<ConnectionEnds> connection_ends(const Socket& socket);

// Whether the socket at the far end of `ends` belongs to the user this process runs as (each
// system's socket_owner.cpp): on Linux the kernel's socket diagnostics name its owner, on Windows
// the TCP table names its process and that process's token its user. False whenever the owner
// cannot be found.
bool peer_runs_as_our_user(const ConnectionEnds& ends);

}  // namespace quarn::platform

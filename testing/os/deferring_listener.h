// A loopback listener that holds a connection half-open until data arrives, as a listener that
// defers accepting does: its side of the connection is no full socket yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quarn::test {

// Listens on 127.0.0.1 at a port that the system picks, with TCP_DEFER_ACCEPT (Linux). Closed when
// the object goes. Move-only.
class DeferringListener {
 public:
  // Nothing where the system has no such listener or the socket cannot be set up.
  static std::optional<DeferringListener> open();
  DeferringListener(DeferringListener&& other) noexcept
      : handle_(std::exchange(other.handle_, -1)), port_(other.port_) {}
  DeferringListener& operator=(DeferringListener&&) = delete;
  DeferringListener(const DeferringListener&) = delete;
  DeferringListener& operator=(const DeferringListener&) = delete;
  ~DeferringListener();

  std::uint16_t port() const { return port_; }

  // What the first connection to send data sent, read until it closes; empty when no connection
  // sent anything within `timeout_ms`.
  std::string received(int timeout_ms) const;

 private:
  DeferringListener(std::intptr_t handle, std::uint16_t port) : handle_(handle), port_(port) {}
  std::intptr_t handle_;
  std::uint16_t port_;
};

}  // namespace quarn::test

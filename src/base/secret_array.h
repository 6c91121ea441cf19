// SecretArray: a fixed-size secret that overwrites itself when it goes and when it is moved from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/wipe.h"

namespace quarn {

// N secret bytes (a key, a shared secret, a KEM secret key) in place. Move-only, so that no copy
// is made by accident, and a move leaves zeros behind; copy() makes one on purpose. `Tag` keeps
// secrets of the same size but different kinds apart as types.
template <std::size_t N, class Tag = void>
struct SecretArray {
  std::array<std::uint8_t, N> bytes{};

  SecretArray() = default;
  explicit SecretArray(const std::array<std::uint8_t, N>& value) : bytes(value) {}
  SecretArray(SecretArray&& other) noexcept : bytes(other.bytes) { wipe(other.bytes); }
  SecretArray& operator=(SecretArray&& other) noexcept {
    if (this != &other) {
      bytes = other.bytes;
      wipe(other.bytes);
    }
    return *this;
  }
  SecretArray(const SecretArray&) = delete;
  SecretArray& operator=(const SecretArray&) = delete;
  ~SecretArray() { wipe(bytes); }

  SecretArray copy() const { return SecretArray(bytes); }
};

}  // namespace quarn

// Fixed-size key types of the vault cryptography.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/secret_array.h"

namespace quarn::crypto {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

using Salt = std::array<std::uint8_t, kSaltSize>;
using Nonce = std::array<std::uint8_t, kNonceSize>;

// A 32-byte symmetric key (the password key or the final key of a vault): move-only, a move
// leaves zeros behind, copy() makes a copy on purpose, and it wipes itself when it goes.
using SymmetricKey = SecretArray<kKeySize, struct SymmetricKeyTag>;

}  // namespace quarn::crypto

// The writer's randomness and AES-256-GCM sealing, straight on the system's crypto library (one
// backend each in openssl/ and cng/) rather than through the host's code.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "crypto/keys.h"

namespace quarn::vault_writer {

// Fills `out` from the system's cryptographic random generator; ends the process if it fails.
void fill_random(std::span<std::uint8_t> out);

// AES-256-GCM with empty associated data: ciphertext ‖ 16-byte tag.
std::vector<std::uint8_t> seal(const crypto::SymmetricKey& key, const crypto::Nonce& nonce,
                               std::span<const std::uint8_t> plaintext);

}  // namespace quarn::vault_writer

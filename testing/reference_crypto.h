// Reference computations for the crypto tests, made independently of the host's own code.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"

namespace quarn::test {

// HMAC-SHA256 straight through the system's crypto library (openssl/ or cng/).
std::array<std::uint8_t, 32> hmac_sha256(ByteView key, ByteView message);

// SHAKE256 with a 32-byte output: OpenSSL's EVP digest, or PQClean's where CNG has none.
std::array<std::uint8_t, 32> shake256_32(ByteView message);

}  // namespace quarn::test

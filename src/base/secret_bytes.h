// SecretBytes: an owned byte string that overwrites its memory when it releases it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/wiping_allocator.h"

namespace quarn {

// For bytes that may hold secrets: a request body, a decrypted payload, a file with a token.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace quarn

// The one wipe helper: secrets are overwritten with zeros before their memory is given back.
#pragma once

#include <cstdint>
#include <span>

namespace quarn {

// Overwrites `bytes` with zeros in a way the compiler cannot drop.
void wipe(std::span<std::uint8_t> bytes);

}  // namespace quarn

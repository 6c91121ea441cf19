// wipe_stack: overwriting what calls that have returned left on the stack below the caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/wipe.h"

namespace quarn {

// Overwrites with zeros about `Size` bytes of stack just below the caller's frame, where the
// frames of calls that have returned still hold whatever they held: the short texts that live
// inside string objects, fixed buffers, a parser's state (as libsodium's sodium_stackzero does).
// Called by a function whose callees' secrets must not outlive them, after those calls; Size is
// how deep they can go, with room to spare.
template <std::size_t Size>
[[gnu::noinline]] void wipe_stack() {
  std::array<std::uint8_t, Size> below;  // left as the returned frames left it, then wiped
  wipe(below);
}

}  // namespace quarn

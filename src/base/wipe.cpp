// Wiping through a volatile pointer to memset, which the compiler must call as written even
// though the memory is about to be released.
#include "base/wipe.h"

#include <cstring>

namespace quarn {
namespace {

void* (*const volatile g_memset)(void*, int, std::size_t) = std::memset;

}  // namespace

void wipe(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) g_memset(bytes.data(), 0, bytes.size());
}

}  // namespace quarn

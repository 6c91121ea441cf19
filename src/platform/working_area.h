// The working area of the password key derivation: 64 MiB in one piece, set up so that filling
// it costs as few page faults and TLB misses as the system allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quarn::platform {

// `size` bytes of writable memory aligned to at least 4096 bytes. POSIX: anonymous pages aligned
// to 2 MiB, advised to be huge pages and left out of core files, then faulted in by one call
// (MADV_POPULATE_WRITE) or, where that is refused, by touching each page. Windows: large pages
// when the process holds the lock-memory privilege, otherwise committed pages faulted in by one
// VirtualLock. Each step the system refuses is left out; only the want of the memory itself ends
// the process. (The other ways dev/bench measures this one against are the tests':
// testing/os/area_methods.h.)
std::span<std::uint8_t> acquire_working_area(std::size_t size);

// Gives back an area from acquire_working_area.
void release_working_area(std::span<std::uint8_t> area);

}  // namespace quarn::platform

// The ways of setting up the derivation's working area that dev/bench (bench/derive_time.cpp)
// measures against the host's own (platform/working_area.h), and that the working area's tests
// check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quarn::test {

enum class AreaMethod {
  kHost,             // platform::acquire_working_area: what the host takes
  kHeap,             // operator new, 64-byte aligned: what a library takes by default
  kPages,            // whole pages, faulted in by their first use (mmap; VirtualAlloc)
  kPagesPopulated,   // POSIX: mmap with MAP_POPULATE; Windows: as kHost (VirtualLock)
  kPagesPrefetched,  // POSIX: MADV_POPULATE_WRITE on small pages; Windows: PrefetchVirtualMemory
  kHugePages,        // POSIX: 2 MiB-aligned, MADV_HUGEPAGE, faulted by use; Windows: as kHost
};

// `size` bytes of writable memory set up as `method` says, aligned to at least 4096 bytes (64
// with kHeap). Ends the process when the memory cannot be had.
std::span<std::uint8_t> acquire_area(std::size_t size, AreaMethod method);

// Gives back an area from acquire_area with the same method.
void release_area(std::span<std::uint8_t> area, AreaMethod method);

}  // namespace quarn::test

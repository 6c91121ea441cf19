// Test helper: replaces the global operator new of the test binary to watch allocation sizes.
#include "testing/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace quarn::test {
namespace {

std::atomic<bool> g_recording{false};
std::atomic<std::size_t> g_largest{0};

void* allocate(std::size_t size) noexcept {
  if (g_recording.load(std::memory_order_relaxed)) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
  }
  return std::malloc(size == 0 ? 1 : size);
}

void release(void* block) noexcept { std::free(block); }

}  // namespace

AllocationProbe::AllocationProbe() {
  g_largest.store(0);
  g_recording.store(true);
}

AllocationProbe::~AllocationProbe() { g_recording.store(false); }

std::size_t AllocationProbe::largest() const { return g_largest.load(); }

}  // namespace quarn::test

#include "testing/replaced_new_delete.inc"

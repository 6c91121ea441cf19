// The working area's methods on VirtualAlloc: committed pages, faulted in by use or prefetched;
// where the host's own way is the method (large pages or VirtualLock), the host's.
#include "testing/os/area_pages.h"

#include <windows.h>

#include <cstdlib>

#include "platform/working_area.h"

namespace quarn::test {

std::span<std::uint8_t> acquire_pages(std::size_t size, AreaMethod method) {
  if (method == AreaMethod::kPagesPopulated || method == AreaMethod::kHugePages) {
    return platform::acquire_working_area(size);
  }
  auto* const area = static_cast<std::uint8_t*>(
      VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (area == nullptr) std::abort();
  if (method == AreaMethod::kPagesPrefetched) {
    WIN32_MEMORY_RANGE_ENTRY range{area, size};
    (void)PrefetchVirtualMemory(GetCurrentProcess(), 1, &range, 0);
  }
  return {area, size};
}

void release_pages(std::span<std::uint8_t> area, AreaMethod method) {
  if (method == AreaMethod::kPagesPopulated || method == AreaMethod::kHugePages) {
    platform::release_working_area(area);
  } else {
    VirtualFree(area.data(), 0, MEM_RELEASE);
  }
}

}  // namespace quarn::test

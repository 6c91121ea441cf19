// The working area from an anonymous mapping: mmap, madvise, munmap.
#include "platform/working_area.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace quarn::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// `size` bytes of fresh anonymous memory, the start aligned to `alignment` (a power of two); what
// the alignment left over on either side goes back at once. Ends the process when there is no
// memory.
std::uint8_t* map_pages(std::size_t size, std::size_t alignment) {
  const std::size_t mapped = size + alignment;
  void* const block =
      mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) std::abort();
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
  if (aligned > start) munmap(block, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + mapped > tail) munmap(reinterpret_cast<void*>(tail), start + mapped - tail);
  return reinterpret_cast<std::uint8_t*>(aligned);
}

// Faults every page of the area in now, in one call where the kernel has MADV_POPULATE_WRITE
// (Linux 5.14); otherwise one write a page, which on huge pages is one fault per 2 MiB.
void populate(std::uint8_t* area, std::size_t size) {
  if (madvise(area, size, MADV_POPULATE_WRITE) == 0) return;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t offset = 0; offset < size; offset += page) {
    *static_cast<volatile std::uint8_t*>(area + offset) = 0;
  }
}

}  // namespace

std::span<std::uint8_t> acquire_working_area(std::size_t size) {
  // Huge pages (where transparent huge pages are allowed) spare the 16,000 faults and most of the
  // TLB misses of Argon2's random reads over 64 MiB. A refused advice changes only the speed, so
  // its result is not looked at.
  std::uint8_t* const area = map_pages(size, kHugePage);
  (void)madvise(area, size, MADV_HUGEPAGE);
  (void)madvise(area, size, MADV_DONTDUMP);
  populate(area, size);
  return {area, size};
}

void release_working_area(std::span<std::uint8_t> area) {
  if (area.data() != nullptr) munmap(area.data(), area.size());
}

}  // namespace quarn::platform

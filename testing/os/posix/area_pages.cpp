// The working area's methods on anonymous mappings: mmap, madvise, munmap.
#include "testing/os/area_pages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace quarn::test {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::uint8_t* map(std::size_t size, int extra_flags) {
  void* const block =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extra_flags, -1, 0);
  if (block == MAP_FAILED) std::abort();
  return static_cast<std::uint8_t*>(block);
}

// `size` bytes starting on a huge page: 2 MiB more are mapped, and what lies outside the area
// goes back at once.
std::uint8_t* map_on_huge_page(std::size_t size) {
  std::uint8_t* const block = map(size + kHugePage, 0);
  const std::size_t head =
      (kHugePage - reinterpret_cast<std::uintptr_t>(block) % kHugePage) % kHugePage;
  if (head > 0) munmap(block, head);
  munmap(block + head + size, kHugePage - head);
  return block + head;
}

}  // namespace

std::span<std::uint8_t> acquire_pages(std::size_t size, AreaMethod method) {
  std::uint8_t* area = nullptr;
  switch (method) {
    case AreaMethod::kPagesPopulated:
      area = map(size, MAP_POPULATE);
      break;
    case AreaMethod::kPagesPrefetched:
      area = map(size, 0);
      // Left faulted by use where the kernel lacks it (before Linux 5.14).
      (void)madvise(area, size, MADV_POPULATE_WRITE);
      break;
    case AreaMethod::kHugePages:
      area = map_on_huge_page(size);
      (void)madvise(area, size, MADV_HUGEPAGE);
      break;
    default:  // kPages; the host's and the heap's are not pages of this file's
      area = map(size, 0);
      break;
  }
  return {area, size};
}

void release_pages(std::span<std::uint8_t> area, AreaMethod) { munmap(area.data(), area.size()); }

}  // namespace quarn::test

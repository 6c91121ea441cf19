// The working area's methods: the host's own and the heap here, the system's pages in posix/ and
// windows/ (area_pages.h).
#include "testing/os/area_methods.h"

#include <new>

#include "platform/working_area.h"
#include "testing/os/area_pages.h"

namespace quarn::test {
namespace {

constexpr std::align_val_t kHeapAlignment{64};

}  // namespace

std::span<std::uint8_t> acquire_area(std::size_t size, AreaMethod method) {
  if (method == AreaMethod::kHost) return platform::acquire_working_area(size);
  if (method == AreaMethod::kHeap) {
    return {static_cast<std::uint8_t*>(::operator new(size, kHeapAlignment)), size};
  }
  return acquire_pages(size, method);
}

void release_area(std::span<std::uint8_t> area, AreaMethod method) {
  if (method == AreaMethod::kHost) {
    platform::release_working_area(area);
  } else if (method == AreaMethod::kHeap) {
    ::operator delete(area.data(), kHeapAlignment);
  } else {
    release_pages(area, method);
  }
}

}  // namespace quarn::test

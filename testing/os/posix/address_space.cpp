// Reserved address space over mmap(PROT_NONE, MAP_NORESERVE).
#include "testing/os/address_space.h"

#include <sys/mman.h>

namespace quarn::test {

ReservedAddressSpace::ReservedAddressSpace(std::size_t size) : data_(nullptr), size_(size) {
  void* area = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area != MAP_FAILED) data_ = area;
}

ReservedAddressSpace::~ReservedAddressSpace() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace quarn::test

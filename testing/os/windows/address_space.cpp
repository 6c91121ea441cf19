// Reserved address space over VirtualAlloc(MEM_RESERVE, PAGE_NOACCESS).
#include "testing/os/address_space.h"

#include <windows.h>

namespace quarn::test {

ReservedAddressSpace::ReservedAddressSpace(std::size_t size)
    : data_(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)), size_(size) {}

ReservedAddressSpace::~ReservedAddressSpace() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

}  // namespace quarn::test

// Address space that no memory backs, for spans longer than the machine's memory.
#pragma once

#include <cstddef>

namespace quarn::test {

// `size` bytes of address space that no memory backs and no access may touch: a span over it
// can be as long as a test needs without the machine having the memory.
class ReservedAddressSpace {
 public:
  explicit ReservedAddressSpace(std::size_t size);
  ReservedAddressSpace(const ReservedAddressSpace&) = delete;
  ReservedAddressSpace& operator=(const ReservedAddressSpace&) = delete;
  ~ReservedAddressSpace();

  // Nothing when the reservation failed.
  void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* data_;
  std::size_t size_;
};

}  // namespace quarn::test

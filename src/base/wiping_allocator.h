// WipingAllocator: the standard allocator, except that memory is overwritten before it goes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <type_traits>

#include "base/wipe.h"

namespace quarn {

// For containers that may hold secrets (as Botan's secure_vector and Tink's SecretData are):
// every block they give back, over its whole allocated size, is overwritten with zeros first, so
// that no copy of a secret outlives its container in freed memory. Stateless; all are equal.
template <class T>
struct WipingAllocator {
  using value_type = T;
  using is_always_equal = std::true_type;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: implicit, as allocators are

  // Straight from the global operator new, as std::allocator takes its memory (which may itself
  // be built on this allocator for a type of ours).
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{alignof(T)}));
    } else {
      return static_cast<T*>(::operator new(n * sizeof(T)));
    }
  }

  void deallocate(T* block, std::size_t n) noexcept {
    wipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(block), n * sizeof(T)));
    constexpr bool kOverAligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    // The sized forms where the compiler has them (clang before 19 does not by default).
#if defined(__cpp_sized_deallocation)
    if constexpr (kOverAligned) {
      ::operator delete (block, n * sizeof(T), std::align_val_t{alignof(T)});
    } else {
      ::operator delete(block, n * sizeof(T));
    }
#else
    if constexpr (kOverAligned) {
      ::operator delete (block, std::align_val_t{alignof(T)});
    } else {
      ::operator delete(block);
    }
#endif
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace quarn

// WipingAllocator: the standard allocator, except that memory is overwritten before it goes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/wipe.h"

namespace quarn {

// For containers that may hold secrets (as Botan's secure_vector and Tink's SecretData are):
// every block they give back, over its whole allocated size, is overwritten with zeros first, so
// that no copy of a secret outlives its container in freed memory. Stateless; all are equal. As
// Tink's SanitizingAllocator is, it is std::allocator with a deallocate of its own: the memory
// comes from where std::allocator takes it, aligned as the type needs.
template <class T>
struct WipingAllocator : std::allocator<T> {
  using value_type = T;
  // A container rebinds its allocator to its nodes' type: to this one, never to the base (whose
  // own rebind, before C++20, would hand the nodes to an allocator that does not wipe).
  template <class U>
  struct rebind {
    using other = WipingAllocator<U>;
  };

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: implicit, as allocators are

  void deallocate(T* block, std::size_t n) noexcept {
    wipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(block), n * sizeof(T)));
    std::allocator<T>::deallocate(block, n);
  }
};

}  // namespace quarn

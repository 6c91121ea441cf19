// The system's part of the working area's methods: whole pages, set up by each method but the
// host's and the heap (testing/os/area_methods.cpp holds those).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "testing/os/area_methods.h"

namespace quarn::test {

// `size` bytes of pages set up as `method` says. Ends the process when the memory cannot be had.
std::span<std::uint8_t> acquire_pages(std::size_t size, AreaMethod method);

// Gives back what acquire_pages returned for `method`.
void release_pages(std::span<std::uint8_t> area, AreaMethod method);

}  // namespace quarn::test

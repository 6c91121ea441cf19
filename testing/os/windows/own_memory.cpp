// Own memory over VirtualQuery: committed, writable pages are read where they lie.
#include "testing/os/own_memory.h"

#include <windows.h>

#include <algorithm>

namespace quarn::test {
namespace {

constexpr DWORD kWritable =
    PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool readable_and_writable(const MEMORY_BASIC_INFORMATION& info) {
  return info.State == MEM_COMMIT && (info.Protect & kWritable) != 0 &&
         (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
}

const char* kind_of(const MEMORY_BASIC_INFORMATION& info, std::uintptr_t stack_address) {
  const auto base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
  if (stack_address >= base && stack_address - base < info.RegionSize) return "stack";
  switch (info.Type) {
    case MEM_IMAGE:
      return "image";
    case MEM_MAPPED:
      return "mapped";
    default:
      return "private";
  }
}

}  // namespace

struct OwnMemory::State {
  std::string region;
};

std::optional<OwnMemory> OwnMemory::open() {
  auto* state = new State;
  state->region.reserve(64);
  return OwnMemory(state);
}

OwnMemory::OwnMemory(OwnMemory&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }

OwnMemory::~OwnMemory() { delete state_; }

std::optional<std::span<const std::uint8_t>> OwnMemory::read(std::uintptr_t address,
                                                             std::size_t size) {
  if (size > kPieceSize) return std::nullopt;
  // Every page of the range must be there to be read in place.
  for (std::uintptr_t at = address; at < address + size;) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0 ||
        !readable_and_writable(info)) {
      return std::nullopt;
    }
    at = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
  }
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(address), size);
}

bool OwnMemory::walk_writable(std::size_t overlap, std::span<const AddressRange> skip,
                              const std::function<void(const MemoryPiece&)>& visit,
                              WalkGaps& gaps) {
  const int on_stack = 0;
  const auto stack_address = reinterpret_cast<std::uintptr_t>(&on_stack);
  std::uintptr_t at = 0;
  MEMORY_BASIC_INFORMATION info{};
  bool any = false;
  while (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) != 0) {
    any = true;
    const auto base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
    const std::uintptr_t end = base + info.RegionSize;
    if (end <= at) break;
    const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const AddressRange& r) {
      return base < r.end && end > r.start;
    });
    if (skipped) ++gaps.skipped_regions;
    if (readable_and_writable(info) && !skipped) {
      state_->region.assign(kind_of(info, stack_address));
      for (std::uintptr_t from = base; from < end;) {
        const std::uintptr_t to = std::min<std::uintptr_t>(end, from + kPieceSize);
        visit(
            {from,
             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(from), to - from),
             state_->region});
        from = to >= end || to - from <= overlap ? to : to - overlap;
      }
    }
    at = end;
  }
  return any;
}

}  // namespace quarn::test

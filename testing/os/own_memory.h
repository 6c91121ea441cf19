// Reading this process's own memory, for tests that look for what a run left behind in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quarn::test {

// One piece of writable memory as read: where it lies, its bytes, and what the system calls the
// region it belongs to ("[heap]", "[stack]", a file's path, "private", ...).
struct MemoryPiece {
  std::uintptr_t address;
  std::span<const std::uint8_t> bytes;
  const std::string& region;
};

// [start, end) of the address space.
struct AddressRange {
  std::uintptr_t start;
  std::uintptr_t end;
};

// What a walk over the memory could not read.
struct WalkGaps {
  std::size_t unreadable_bytes = 0;  // pages the system refused to hand over
  std::size_t skipped_regions = 0;   // left out: asked to, or too large to be anything but a
                                     // sanitizer's reservation
};

class OwnMemory {
 public:
  // Opens what reading the process's memory needs, while the process may still open it: on Linux
  // a process that makes itself undumpable can no longer open its own /proc files unless it is
  // root, but keeps what it opened before. Nothing when that fails. Its working buffers are
  // set aside now and never visited, so a walk allocates nothing and disturbs nothing.
  static std::optional<OwnMemory> open();

  OwnMemory(OwnMemory&& other) noexcept;
  OwnMemory& operator=(OwnMemory&&) = delete;
  OwnMemory(const OwnMemory&) = delete;
  OwnMemory& operator=(const OwnMemory&) = delete;
  ~OwnMemory();

  // Hands every writable page of the process outside `skip` to `visit`, in pieces; the pieces of
  // one region overlap by `overlap` bytes, so that whatever is at most overlap + 1 bytes long lies
  // whole in one of them. False when the list of regions cannot be had at all.
  bool walk_writable(std::size_t overlap, std::span<const AddressRange> skip,
                     const std::function<void(const MemoryPiece&)>& visit, WalkGaps& gaps);

  // The `size` bytes at `address` (at most one piece's worth), or nothing when any of them
  // cannot be read. The view lasts until the next call.
  std::optional<std::span<const std::uint8_t>> read(std::uintptr_t address, std::size_t size);

  // The most bytes read() hands back at once.
  static constexpr std::size_t kPieceSize = std::size_t{1} << 20;

 private:
  struct State;
  explicit OwnMemory(State* state) : state_(state) {}
  State* state_;
};

}  // namespace quarn::test

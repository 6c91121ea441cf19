// Own memory over /proc/self/maps, /proc/self/pagemap and /proc/self/mem, with buffers mapped
// apart from the heap.
#include "testing/os/own_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace quarn::test {
namespace {

// Larger regions are address space that a sanitizer reserved for its shadow: terabytes that no
// data of the host's ever lands in, and that could not be read in any useful time.
constexpr std::size_t kLargestRegion = std::size_t{4} << 30;
// The list of regions of a process that maps some thousands of them.
constexpr std::size_t kMapsBufferSize = std::size_t{4} << 20;
constexpr std::size_t kPageSize = 4096;
// Entries of /proc/self/pagemap read at once (8 bytes each).
constexpr std::size_t kPagemapBatch = 65536;
// Pagemap bits: the page is in memory, or in swap. A page that is neither was never written (or
// was given back, which reads as zeros): it holds nothing a run left.
constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
constexpr std::uint64_t kSwapped = std::uint64_t{1} << 62;

void* map_buffer(std::size_t size) {
  void* buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return buffer == MAP_FAILED ? nullptr : buffer;
}

// Reads at `offset` until `into` is full or the file ends; the byte count, or -1.
ssize_t read_at(int fd, std::uint8_t* into, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

std::uintptr_t parse_hex(std::string_view text) {
  std::uintptr_t value = 0;
  for (const char c : text) {
    const int digit = c >= 'a' ? c - 'a' + 10 : c - '0';
    value = value * 16 + static_cast<std::uintptr_t>(digit);
  }
  return value;
}

}  // namespace

struct OwnMemory::State {
  int maps = -1;
  int mem = -1;
  int pagemap = -1;
  std::uint8_t* maps_text = nullptr;
  std::uint8_t* piece = nullptr;
  std::uint64_t* pages = nullptr;
  std::string region;  // the name of the region being walked, reserved before any walk

  // Hands [from, to), all of it in memory, to `visit` in overlapping pieces.
  void visit_run(std::uintptr_t from, std::uintptr_t to, std::size_t overlap,
                 const std::function<void(const MemoryPiece&)>& visit, WalkGaps& gaps);
};

std::optional<OwnMemory> OwnMemory::open() {
  auto* state = new State;
  state->maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  state->mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  state->maps_text = static_cast<std::uint8_t*>(map_buffer(kMapsBufferSize));
  state->piece = static_cast<std::uint8_t*>(map_buffer(kPieceSize));
  // Which pages are in memory. Without it (a kernel without pagemap, or one that refuses it) every
  // page of every region is read: the same search, only slower.
  state->pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  state->pages = static_cast<std::uint64_t*>(map_buffer(kPagemapBatch * sizeof(std::uint64_t)));
  state->region.reserve(4096);
  OwnMemory memory(state);
  if (state->maps < 0 || state->mem < 0 || state->maps_text == nullptr || state->piece == nullptr) {
    return std::nullopt;
  }
  return memory;
}

OwnMemory::OwnMemory(OwnMemory&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }

OwnMemory::~OwnMemory() {
  if (state_ == nullptr) return;
  if (state_->maps >= 0) ::close(state_->maps);
  if (state_->mem >= 0) ::close(state_->mem);
  if (state_->pagemap >= 0) ::close(state_->pagemap);
  if (state_->maps_text != nullptr) ::munmap(state_->maps_text, kMapsBufferSize);
  if (state_->piece != nullptr) ::munmap(state_->piece, kPieceSize);
  if (state_->pages != nullptr) ::munmap(state_->pages, kPagemapBatch * sizeof(std::uint64_t));
  delete state_;
}

std::optional<std::span<const std::uint8_t>> OwnMemory::read(std::uintptr_t address,
                                                             std::size_t size) {
  if (size > kPieceSize) return std::nullopt;
  const ssize_t got = read_at(state_->mem, state_->piece, size, address);
  if (got != static_cast<ssize_t>(size)) return std::nullopt;
  return std::span<const std::uint8_t>(state_->piece, size);
}

void OwnMemory::State::visit_run(std::uintptr_t from, std::uintptr_t to, std::size_t overlap,
                                 const std::function<void(const MemoryPiece&)>& visit,
                                 WalkGaps& gaps) {
  while (from < to) {
    const std::uintptr_t piece_end = std::min<std::uintptr_t>(to, from + kPieceSize);
    const std::size_t size = piece_end - from;
    if (read_at(mem, piece, size, from) == static_cast<ssize_t>(size)) {
      visit({from, std::span<const std::uint8_t>(piece, size), region});
    } else {
      // Some page refused: take the rest a page at a time.
      for (std::uintptr_t page = from; page < piece_end; page += kPageSize) {
        const std::size_t page_size = std::min<std::size_t>(kPageSize, piece_end - page);
        if (read_at(mem, piece, page_size, page) == static_cast<ssize_t>(page_size)) {
          visit({page, std::span<const std::uint8_t>(piece, page_size), region});
        } else {
          gaps.unreadable_bytes += page_size;
        }
      }
    }
    // The next piece starts `overlap` bytes back, unless this one ended the run.
    from = piece_end >= to ? piece_end : piece_end - overlap;
  }
}

bool OwnMemory::walk_writable(std::size_t overlap, std::span<const AddressRange> skip,
                              const std::function<void(const MemoryPiece&)>& visit,
                              WalkGaps& gaps) {
  if (overlap >= kPieceSize / 2) return false;
  const ssize_t listed = read_at(state_->maps, state_->maps_text, kMapsBufferSize, 0);
  if (listed <= 0 || static_cast<std::size_t>(listed) == kMapsBufferSize) return false;
  const std::string_view maps(reinterpret_cast<const char*>(state_->maps_text),
                              static_cast<std::size_t>(listed));
  // The walk's own buffers hold copies of what it reads; the kernel may have merged them into a
  // neighbouring region, so their pages are left out of whatever region holds them.
  const auto range = [](const void* buffer, std::size_t size) {
    return AddressRange{reinterpret_cast<std::uintptr_t>(buffer),
                        reinterpret_cast<std::uintptr_t>(buffer) + size};
  };
  const AddressRange buffers[] = {range(state_->maps_text, kMapsBufferSize),
                                  range(state_->piece, kPieceSize),
                                  range(state_->pages, kPagemapBatch * sizeof(std::uint64_t))};
  const auto left_out = [&buffers, skip](std::uintptr_t at) {
    const auto holds = [at](const AddressRange& r) { return at >= r.start && at < r.end; };
    return std::any_of(std::begin(buffers), std::end(buffers), holds) ||
           std::any_of(skip.begin(), skip.end(), holds);
  };

  std::size_t line_start = 0;
  while (line_start < maps.size()) {
    std::size_t line_end = maps.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = maps.size();
    const std::string_view line = maps.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    // "start-end perms offset dev inode   path"
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string_view::npos || space == std::string_view::npos ||
        space + 5 > line.size())
      continue;
    const std::string_view perms = line.substr(space + 1, 4);
    if (perms[0] != 'r' || perms[1] != 'w') continue;
    const std::uintptr_t start = parse_hex(line.substr(0, dash));
    const std::uintptr_t end = parse_hex(line.substr(dash + 1, space - dash - 1));
    const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const AddressRange& r) {
      return start >= r.start && end <= r.end;
    });
    if (skipped || end - start > kLargestRegion) {
      ++gaps.skipped_regions;
      continue;
    }
    std::size_t fields = 0;
    std::size_t at = space;
    while (fields < 4 && at < line.size()) {
      at = line.find_first_not_of(' ', at);
      at = at == std::string_view::npos ? line.size() : line.find(' ', at);
      if (at == std::string_view::npos) at = line.size();
      ++fields;
    }
    const std::size_t name_start = line.find_first_not_of(' ', at);
    const std::string_view name =
        name_start == std::string_view::npos ? "anonymous" : line.substr(name_start);
    state_->region.assign(name.substr(0, std::min<std::size_t>(name.size(), 4000)));

    // Runs of pages in memory, without the walk's own buffers.
    std::uintptr_t run_start = 0;
    bool in_run = false;
    for (std::uintptr_t batch = start; batch < end;) {
      const std::size_t count =
          std::min<std::size_t>(kPagemapBatch, static_cast<std::size_t>((end - batch) / kPageSize));
      const std::size_t bytes = count * sizeof(std::uint64_t);
      const bool known =
          state_->pagemap >= 0 && state_->pages != nullptr &&
          read_at(state_->pagemap, reinterpret_cast<std::uint8_t*>(state_->pages), bytes,
                  batch / kPageSize * sizeof(std::uint64_t)) == static_cast<ssize_t>(bytes);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uintptr_t page = batch + i * kPageSize;
        // Pages whose state cannot be had are read all the same.
        const bool wanted =
            (!known || (state_->pages[i] & (kPresent | kSwapped)) != 0) && !left_out(page);
        if (wanted && !in_run) run_start = page;
        if (!wanted && in_run) state_->visit_run(run_start, page, overlap, visit, gaps);
        in_run = wanted;
      }
      batch += count * kPageSize;
    }
    if (in_run) state_->visit_run(run_start, end, overlap, visit, gaps);
  }
  return true;
}

}  // namespace quarn::test

// Test helper: replaces the global operator new and delete of the test binary, keeping each
// block's size in front of it, so that a block can be searched as it is released.
#include "testing/released_block_probe.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "testing/masked_secret.h"

namespace quarn::test {
namespace {

// Room in front of each block for its size, keeping the block aligned for any type new serves.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<const MaskedSecret*> g_watched{nullptr};
std::atomic<std::size_t> g_holding{0};
// The search itself must not be searched (nor recorded) should it allocate.
thread_local bool t_searching = false;

void* allocate(std::size_t size) noexcept {
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + (size == 0 ? 1 : size)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;
}

void release(void* user) noexcept {
  if (user == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(user) - kHeader;
  const MaskedSecret* watched = g_watched.load();
  if (watched != nullptr && !t_searching) {
    t_searching = true;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    bool holding = false;
    watched->find({static_cast<const unsigned char*>(user), size},
                  [&holding](const SecretRun&) { holding = true; });
    if (holding) g_holding.fetch_add(1);
    t_searching = false;
  }
  std::free(block);
}

std::optional<MaskedSecret> g_secret;

}  // namespace

ReleasedBlockProbe::ReleasedBlockProbe(std::string_view secret) {
  g_secret.emplace(masked_from_hex(masked_hex(secret)).value(), 8);
  g_holding.store(0);
  g_watched.store(&*g_secret);
}

ReleasedBlockProbe::~ReleasedBlockProbe() { g_watched.store(nullptr); }

std::size_t ReleasedBlockProbe::blocks_holding_secret() const { return g_holding.load(); }

}  // namespace quarn::test

#include "testing/replaced_new_delete.inc"

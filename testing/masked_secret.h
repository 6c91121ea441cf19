// Secrets that a memory search looks for, carried masked: the searcher compares memory with the
// masked bytes as it goes and never holds a secret in the clear.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace quarn::test {

// Every byte of a secret is carried XORed with this.
inline constexpr std::uint8_t kSecretMask = 0xA5;

// The masked bytes of `secret` as lower-case hex, for a command line.
std::string masked_hex(std::string_view secret);

// The masked bytes that a hex text of masked_hex stands for; nothing when it is not such a text.
std::optional<Bytes> masked_from_hex(std::string_view hex);

// A run of consecutive bytes of a secret found in memory: where it starts, and which bytes of
// the secret it holds (from `first`, `length` of them).
struct SecretRun {
  std::size_t at;
  std::size_t first;
  std::size_t length;
};

// The search for one secret, given masked: finds every run of at least `least` consecutive bytes
// of it (the whole secret when it is shorter), so that a copy with its head overwritten (the
// allocator's bookkeeping in a freed block, the terminator a move leaves in a short string) is
// found as well as a whole one.
class MaskedSecret {
 public:
  MaskedSecret(Bytes masked, std::size_t least);

  std::size_t size() const { return masked_.size(); }
  // The shortest run that counts.
  std::size_t least() const { return least_; }

  // Calls `found` for each run in `haystack`, at its longest, from its first byte in `haystack`.
  void find(ByteView haystack, const std::function<void(const SecretRun&)>& found) const;

 private:
  Bytes masked_;
  std::size_t least_;
  // For each masked byte value, the offsets in the secret where a run of `least_` can start
  // with it.
  std::array<std::vector<std::size_t>, 256> starts_;
};

}  // namespace quarn::test

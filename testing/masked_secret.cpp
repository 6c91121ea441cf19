// Masking, its hex form, and the search that unmasks nothing.
#include "testing/masked_secret.h"

#include <algorithm>

namespace quarn::test {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Memory bytes are masked and compared with the masked secret; the secret's own bytes are never
// formed.
bool same(std::uint8_t memory, std::uint8_t masked) {
  return static_cast<std::uint8_t>(memory ^ kSecretMask) == masked;
}

}  // namespace

std::string masked_hex(std::string_view secret) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : secret) {
    const auto masked = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ kSecretMask);
    hex += kDigits[masked >> 4];
    hex += kDigits[masked & 0x0F];
  }
  return hex;
}

std::optional<Bytes> masked_from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes masked;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    masked.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return masked;
}

MaskedSecret::MaskedSecret(Bytes masked, std::size_t least)
    : masked_(std::move(masked)), least_(std::clamp<std::size_t>(least, 1, masked_.size())) {
  for (std::size_t i = 0; !masked_.empty() && i + least_ <= masked_.size(); ++i) {
    starts_[masked_[i]].push_back(i);
  }
}

void MaskedSecret::find(ByteView haystack,
                        const std::function<void(const SecretRun&)>& found) const {
  if (masked_.empty() || haystack.size() < least_) return;
  const std::uint8_t* const memory = haystack.data();
  const std::size_t size = haystack.size();
  const std::uint8_t* const secret = masked_.data();
  for (std::size_t at = 0; at + least_ <= size; ++at) {
    const std::vector<std::size_t>& starts = starts_[memory[at] ^ kSecretMask];
    for (const std::size_t first : starts) {
      // A run that began a byte earlier was reported there.
      if (at > 0 && first > 0 && same(memory[at - 1], secret[first - 1])) continue;
      std::size_t length = 1;
      while (at + length < size && first + length < masked_.size() &&
             same(memory[at + length], secret[first + length])) {
        ++length;
      }
      if (length >= least_) found({at, first, length});
    }
  }
}

}  // namespace quarn::test

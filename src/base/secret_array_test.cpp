// Tests of SecretArray: copies only on purpose, and zeros wherever one has been.
#include "base/secret_array.h"

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <type_traits>
#include <utility>

namespace quarn {
namespace {

using Key = SecretArray<4>;
constexpr std::array<std::uint8_t, 4> kBytes = {0x11, 0x22, 0x33, 0x44};
constexpr std::array<std::uint8_t, 4> kZeros = {};

static_assert(!std::is_copy_constructible_v<Key> && !std::is_copy_assignable_v<Key>);

TEST(SecretArray, AMoveLeavesZerosBehind) {
  Key first(kBytes);
  Key second = std::move(first);
  EXPECT_EQ(first.bytes, kZeros);
  EXPECT_EQ(second.bytes, kBytes);
  Key third;
  third = std::move(second);
  EXPECT_EQ(second.bytes, kZeros);
  EXPECT_EQ(third.bytes, kBytes);
  third = std::move(third);
  EXPECT_EQ(third.bytes, kBytes);
  const Key copy = third.copy();
  EXPECT_EQ(copy.bytes, kBytes);
  EXPECT_EQ(third.bytes, kBytes);
}

TEST(SecretArray, DestructionWipes) {
  // Built in storage of the test's own, which keeps what the destructor left there.
  alignas(Key) std::array<std::uint8_t, sizeof(Key)> storage{};
  Key* key = new (storage.data()) Key(kBytes);
  ASSERT_EQ(storage, kBytes);
  key->~Key();
  EXPECT_EQ(storage, kZeros);
}

}  // namespace
}  // namespace quarn

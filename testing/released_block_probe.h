// Test helper: what the blocks released through the global operator delete still hold.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::test {

// Counts, from construction to destruction, the blocks released through the global operator
// delete (which the test binary replaces) that still hold 8 consecutive bytes of `secret`, or all
// of it when it is shorter: copies that a wiping type would have overwritten first. One probe at a
// time.
class ReleasedBlockProbe {
 public:
  explicit ReleasedBlockProbe(std::string_view secret);
  ~ReleasedBlockProbe();
  ReleasedBlockProbe(const ReleasedBlockProbe&) = delete;
  ReleasedBlockProbe& operator=(const ReleasedBlockProbe&) = delete;

  std::size_t blocks_holding_secret() const;
};

}  // namespace quarn::test

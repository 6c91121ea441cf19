// Tests of the masked search: which runs of a secret it finds, and where.
#include "testing/masked_secret.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarn::test {
namespace {

// Each run as "at:first+length".
std::string runs_in(std::string_view haystack, std::string_view secret, std::size_t least) {
  const MaskedSecret search(masked_from_hex(masked_hex(secret)).value(), least);
  std::string runs;
  search.find(bytes_of(haystack), [&](const SecretRun& run) {
    if (!runs.empty()) runs += ' ';
    runs +=
        std::to_string(run.at) + ":" + std::to_string(run.first) + "+" + std::to_string(run.length);
  });
  return runs;
}

TEST(MaskedSecret, FindsEachRunOnceAtItsLongest) {
  struct Case {
    std::string haystack;
    std::string secret;
    std::size_t least;
    std::string runs;
  };
  const Case cases[] = {
      {"0123456789", "0123456789", 10, "0:0+10"},
      {"xx0123456789", "0123456789", 4, "2:0+10"},
      {"xx012345678", "0123456789", 10, ""},  // cut short by the end
      {std::string("x\0"
                   "123456789y",
                   12),
       "0123456789", 4, "2:1+9"},  // first byte gone
      {"89xx4567xx0123", "0123456789", 4, "4:4+4 10:0+4"},
      {"89xx456xx012", "0123456789", 4, ""},       // no run long enough
      {"0123456789", "0123456789", 20, "0:0+10"},  // a short secret is looked for whole
      {"ssssecret", "ssecret", 7, "2:0+7"},        // a partial start just before the real one
      {"aaaa", "aa", 2, "0:0+2 1:0+2 2:0+2"},
      {"SECRET", "secret", 3, ""},
      {"", "secret", 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runs_in(c.haystack, c.secret, c.least), c.runs) << c.haystack << " / " << c.secret;
  }
}

TEST(MaskedSecret, TheMaskedFormIsNotTheSecret) {
  const Bytes masked = masked_from_hex(masked_hex("secret")).value();
  std::vector<SecretRun> runs;
  MaskedSecret(masked, 1).find(masked, [&](const SecretRun& run) { runs.push_back(run); });
  EXPECT_TRUE(runs.empty());
}

TEST(MaskedSecret, HexCarriesEveryByteMasked) {
  EXPECT_EQ(masked_hex(std::string("\x00\xA5\xFF", 3)), "a5005a");
  EXPECT_EQ(masked_from_hex("a5005a"), (Bytes{0xA5, 0x00, 0x5A}));
  for (const char* bad : {"a", "a5g0", "A5", "a5 0"}) {
    EXPECT_EQ(masked_from_hex(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quarn::test

// Tests of what the JSON value, the parser and the serialiser release: no secret they held stays
// in a block they give back. Each block released through operator delete is searched first.
#include "json/value.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "base/secret_bytes.h"
#include "base/secret_string.h"
#include "json/parse.h"
#include "json/serialize.h"
#include "testing/released_block_probe.h"

namespace quarn::json {
namespace {

using test::ReleasedBlockProbe;

// Longer than the texts a string object holds inside itself, so that it lives in blocks of its
// own, and grows through several.
const std::string kSecret = "Hq2@vL9#Rt6-Wz3%Nc8^Pd5&Jm1*Gx-7Bf4!Ks0";

TEST(ReleasedMemory, KeepsNothingOfASecretThatAWipingTypeHeld) {
  const std::string text = R"({"password":")" + kSecret + R"(","list":[")" + kSecret + R"("]})";
  const Value::string_t secret(kSecret);
  struct Case {
    const char* what;
    std::function<void()> run;
    bool wiped;
  };
  const Case cases[] = {
      {"SecretString grown a byte at a time",
       [] {
         SecretString grown;
         for (const char c : kSecret) grown.push_back(c);
       },
       true},
      {"SecretBytes grown a byte at a time",
       [] {
         SecretBytes grown;
         for (const char c : kSecret) grown.push_back(static_cast<std::uint8_t>(c));
       },
       true},
      {"a tree with it as a text, a key and in an array",
       [&secret] {
         Value tree = Value::object();
         tree[secret] = secret;
         tree["list"] = Value::array({tree, secret});
       },
       true},
      {"parse_strict, lexer included", [&text] { ASSERT_TRUE(parse_strict(text).has_value()); },
       true},
      {"to_compact_json",
       [&secret] {
         Value tree = Value::array({secret, secret});
         ASSERT_EQ(to_compact_json(tree).size(), 2 * (secret.size() + 2) + 3);
       },
       true},
      // The same with the plain types: they do leave it, so the probe sees what it should.
      {"std::string grown a byte at a time",
       [] {
         std::string grown;
         for (const char c : kSecret) grown.push_back(c);
       },
       false},
      {"the library's own parser and value",
       [&text] { ASSERT_EQ(nlohmann::json::parse(text).size(), 2u); }, false},
  };
  for (const Case& c : cases) {
    std::size_t holding = 0;
    {
      const ReleasedBlockProbe probe(kSecret);
      c.run();
      holding = probe.blocks_holding_secret();
    }
    if (c.wiped) {
      EXPECT_EQ(holding, 0u) << c.what;
    } else {
      EXPECT_GT(holding, 0u) << c.what;
    }
  }
}

}  // namespace
}  // namespace quarn::json

// The JSON value of the host: requests, replies, the session file and the live-session answer.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/secret_string.h"
#include "base/wiping_allocator.h"

namespace quarn::json {

// nlohmann's value with its texts in SecretString and its nodes, strings and containers from
// WipingAllocator: whatever a tree holds (a request's password, the entries of a reply, the
// session's token, the live-session answer) is overwritten wherever the tree lets it go. Objects
// are std::map (ascending byte order of keys, each key once), numbers are uint64 (non-negative
// integers), int64 (negative integers) or double (the rest, -0 included). Storing a key that is
// present replaces its value.
using Value = nlohmann::basic_json<std::map, std::vector, SecretString, bool, std::int64_t,
                                   std::uint64_t, double, WipingAllocator>;

}  // namespace quarn::json

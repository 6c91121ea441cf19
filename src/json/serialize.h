// to_compact_json: the one serialiser of JSON values to text.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/secret_string.h"
#include "json/value.h"

namespace quarn::json {

// Compact JSON text: no white space, object keys in ascending byte order, only '"', '\\' and
// bytes below 0x20 escaped (all other bytes copied unchanged), integers in plain decimal, finite
// floats in their shortest round-trip form with a decimal point or an exponent, others as null.
// The text may hold every secret of the value, and is overwritten when it is released.
SecretString to_compact_json(const Value& value);

// The length in bytes of to_compact_json(value), found without writing the text.
std::size_t compact_json_size(const Value& value);

// The length in bytes of the compact JSON of the string `text` (quotes and escapes included), by
// the same rules: compact_json_size(Value(text)) without making the value.
std::size_t compact_json_string_size(std::string_view text);

// to_compact_json(value) when its length is known already (compact_json_size).
SecretString to_compact_json(const Value& value, std::size_t size);

}  // namespace quarn::json

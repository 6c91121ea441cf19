// to_compact_json: the host's own output rules, independent of the library's dump().
#include "json/serialize.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "json/float_text.h"

namespace quarn::json {
namespace {

// The text is laid out twice: once to count its bytes, once into a buffer of exactly that size,
// so a large reply is never copied while it grows.
struct CountingSink {
  std::size_t size = 0;
  constexpr void put(char) { ++size; }
  constexpr void put(std::string_view s) { size += s.size(); }
};

struct StringSink {
  SecretString& out;
  void put(char c) { out += c; }
  void put(std::string_view s) { out.append(s); }
};

constexpr bool needs_escape(unsigned char b) { return b < 0x20 || b == '"' || b == '\\'; }

constexpr char kHex[] = "0123456789abcdef";

template <class Sink>
constexpr void write_escape(Sink& out, unsigned char b) {
  switch (b) {
    case '"':
      out.put("\\\"");
      break;
    case '\\':
      out.put("\\\\");
      break;
    case 0x08:
      out.put("\\b");
      break;
    case 0x09:
      out.put("\\t");
      break;
    case 0x0A:
      out.put("\\n");
      break;
    case 0x0C:
      out.put("\\f");
      break;
    case 0x0D:
      out.put("\\r");
      break;
    default: {
      const char escaped[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0x0F]};
      out.put(std::string_view(escaped, sizeof escaped));
    }
  }
}

// How many bytes each byte of a string becomes in its text, as write_escape writes it: counting a
// string's text is then one addition per byte.
constexpr std::array<std::uint8_t, 256> kWrittenLength = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (std::size_t b = 0; b < lengths.size(); ++b) {
    CountingSink counter;
    if (needs_escape(static_cast<unsigned char>(b))) {
      write_escape(counter, static_cast<unsigned char>(b));
    } else {
      counter.put(static_cast<char>(b));
    }
    lengths[b] = static_cast<std::uint8_t>(counter.size);
  }
  return lengths;
}();

std::size_t string_text_size(std::string_view s) {
  std::size_t size = 2;  // the quotes
  for (const char c : s) size += kWrittenLength[static_cast<unsigned char>(c)];
  return size;
}

template <class Sink>
void write_string(Sink& out, std::string_view s) {
  out.put('"');
  // Copy the runs between escapes in one piece; most text has no escape at all.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!needs_escape(b)) continue;
    out.put(s.substr(run_start, i - run_start));
    write_escape(out, b);
    run_start = i + 1;
  }
  out.put(s.substr(run_start));
  out.put('"');
}

void write_string(CountingSink& out, std::string_view s) { out.size += string_text_size(s); }

template <class Sink>
void write_value(Sink& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      out.put("null");
      break;
    case Value::value_t::boolean:
      out.put(v.get<bool>() ? "true" : "false");
      break;
    case Value::value_t::number_unsigned:
      out.put(std::to_string(v.get<std::uint64_t>()));
      break;
    case Value::value_t::number_integer:
      out.put(std::to_string(v.get<std::int64_t>()));
      break;
    case Value::value_t::number_float: {
      const double d = v.get<double>();
      if (std::isfinite(d)) {
        out.put(format_float_json(d));
      } else {
        out.put("null");
      }
      break;
    }
    case Value::value_t::string:
      write_string(out, v.get_ref<const Value::string_t&>());
      break;
    case Value::value_t::array: {
      out.put('[');
      bool first = true;
      for (const Value& element : v.get_ref<const Value::array_t&>()) {
        if (!first) out.put(',');
        first = false;
        write_value(out, element);
      }
      out.put(']');
      break;
    }
    case Value::value_t::object: {
      out.put('{');
      bool first = true;
      for (const auto& [key, member] : v.get_ref<const Value::object_t&>()) {
        if (!first) out.put(',');
        first = false;
        write_string(out, key);
        out.put(':');
        write_value(out, member);
      }
      out.put('}');
      break;
    }
    case Value::value_t::binary:
    case Value::value_t::discarded:
      out.put("null");
      break;
  }
}

}  // namespace

std::size_t compact_json_size(const Value& value) {
  CountingSink counter;
  write_value(counter, value);
  return counter.size;
}

std::size_t compact_json_string_size(std::string_view text) { return string_text_size(text); }

SecretString to_compact_json(const Value& value, std::size_t size) {
  SecretString text;
  text.reserve(size);
  StringSink sink{text};
  write_value(sink, value);
  return text;
}

SecretString to_compact_json(const Value& value) {
  return to_compact_json(value, compact_json_size(value));
}

}  // namespace quarn::json

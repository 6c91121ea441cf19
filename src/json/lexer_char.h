// LexerChar: the character type in which the strict parser hands text to the library's lexer, so
// that the lexer's own copies of what it reads are overwritten when it releases them.
//
// nlohmann's lexer keeps two copies of the token it reads: the decoded text, in the value's
// string type (SecretString, which wipes), and the raw characters, for its error messages, in a
// std::vector of the input's character type with std::allocator, which it grows as characters
// arrive and releases at the end: for plain `char` those blocks would keep pieces of every
// password and token parsed. The character type is the input iterator's, so the parser reads
// through LexerIterator, whose characters are LexerChar; the standard lets a program specialise
// std::char_traits and std::allocator for a type of its own, and std::allocator<LexerChar> wipes
// as a WipingAllocator does. Should an upgrade of the library keep its copy some other way, the
// case "parse_strict, lexer included" of json/value_test.cpp finds the text in a block it gave
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "base/wiping_allocator.h"

namespace quarn::json {

// One byte of JSON text.
struct LexerChar {
  unsigned char value = 0;

  constexpr LexerChar() = default;
  explicit constexpr LexerChar(unsigned char byte) : value(byte) {}
  // The lexer spells its literals ("true", "null") as static_casts of chars.
  explicit constexpr LexerChar(char c) : value(static_cast<unsigned char>(c)) {}

  // The lexer turns characters back into bytes for its error messages.
  explicit constexpr operator unsigned char() const { return value; }
  explicit constexpr operator char() const { return static_cast<char>(value); }
  friend constexpr bool operator==(LexerChar, LexerChar) = default;
};

// The bytes of a text as LexerChars, read in place.
struct LexerIterator {
  using value_type = LexerChar;
  using difference_type = std::ptrdiff_t;
  using pointer = const LexerChar*;
  using reference = LexerChar;
  using iterator_category = std::forward_iterator_tag;

  const char* at = nullptr;

  LexerChar operator*() const { return LexerChar(*at); }
  LexerIterator& operator++() {
    ++at;
    return *this;
  }
  LexerIterator operator++(int) {
    LexerIterator before = *this;
    ++at;
    return before;
  }
  friend bool operator==(const LexerIterator&, const LexerIterator&) = default;
};

}  // namespace quarn::json

// Character traits as std::char_traits<unsigned char> would have them: bytes compare as unsigned
// values, and the int type holds every byte and, apart from them, the end of input.
template <>
struct std::char_traits<quarn::json::LexerChar> {
  using char_type = quarn::json::LexerChar;
  using int_type = int;
  using off_type = std::streamoff;
  using pos_type = std::streampos;
  using state_type = std::mbstate_t;

  static constexpr void assign(char_type& to, const char_type& from) noexcept { to = from; }
  static constexpr bool eq(char_type a, char_type b) noexcept { return a.value == b.value; }
  static constexpr bool lt(char_type a, char_type b) noexcept { return a.value < b.value; }
  static constexpr int compare(const char_type* a, const char_type* b, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
      if (lt(a[i], b[i])) return -1;
      if (lt(b[i], a[i])) return 1;
    }
    return 0;
  }
  static constexpr std::size_t length(const char_type* s) noexcept {
    std::size_t n = 0;
    while (s[n].value != 0) ++n;
    return n;
  }
  static constexpr const char_type* find(const char_type* s, std::size_t n,
                                         const char_type& c) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
      if (eq(s[i], c)) return s + i;
    }
    return nullptr;
  }
  static constexpr char_type* move(char_type* to, const char_type* from, std::size_t n) noexcept {
    if (to < from) {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      for (std::size_t i = n; i > 0; --i) to[i - 1] = from[i - 1];
    }
    return to;
  }
  static constexpr char_type* copy(char_type* to, const char_type* from, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    return to;
  }
  static constexpr char_type* assign(char_type* to, std::size_t n, char_type c) noexcept {
    for (std::size_t i = 0; i < n; ++i) to[i] = c;
    return to;
  }
  static constexpr int_type not_eof(int_type c) noexcept { return c == eof() ? 0 : c; }
  static constexpr char_type to_char_type(int_type c) noexcept {
    return char_type(static_cast<unsigned char>(c));
  }
  static constexpr int_type to_int_type(char_type c) noexcept { return c.value; }
  static constexpr bool eq_int_type(int_type a, int_type b) noexcept { return a == b; }
  static constexpr int_type eof() noexcept { return EOF; }
};

// What the lexer keeps of the text it reads goes through this allocator, and is wiped with it: its
// blocks are bytes from the WipingAllocator of bytes (which is std::allocator's, and so cannot be
// this one's).
template <>
struct std::allocator<quarn::json::LexerChar> {
  using value_type = quarn::json::LexerChar;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;
  static_assert(sizeof(value_type) == 1 && alignof(value_type) == 1);

  constexpr allocator() noexcept = default;
  template <class U>
  constexpr allocator(const std::allocator<U>&) noexcept {}  // NOLINT: implicit, as allocators are

  value_type* allocate(std::size_t n) { return reinterpret_cast<value_type*>(bytes().allocate(n)); }
  void deallocate(value_type* block, std::size_t n) noexcept {
    bytes().deallocate(reinterpret_cast<unsigned char*>(block), n);
  }
  friend constexpr bool operator==(const allocator&, const allocator&) noexcept { return true; }

 private:
  static quarn::WipingAllocator<unsigned char> bytes() noexcept { return {}; }
};

#pragma once

// The few Unicode facts the engine needs: UTF-8 decoding and encoding, and
// the White_Space set.

#include <cstddef>
#include <string>
#include <string_view>

namespace notebook::unicode {

inline constexpr char32_t end_of_text = 0xFFFFFFFF;
inline constexpr char32_t replacement_character = 0xFFFD;

char32_t decode_multibyte(std::string_view text, std::size_t position, std::size_t& length);

// The scalar value at byte `position` and its length in bytes; end_of_text
// past the end. An ill-formed byte reads as U+FFFD, one byte long.
inline char32_t decode(std::string_view text, std::size_t position, std::size_t& length) {
  if (position < text.size() && static_cast<unsigned char>(text[position]) < 0x80) {
    length = 1;
    return static_cast<unsigned char>(text[position]);
  }
  return decode_multibyte(text, position, length);
}

void append_utf8(std::string& out, char32_t c);

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace notebook::unicode

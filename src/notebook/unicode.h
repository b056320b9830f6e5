#pragma once

// The few Unicode facts the engine needs: UTF-8 decoding and encoding, and
// the White_Space set.

#include <cstddef>
#include <string>
#include <string_view>

namespace notebook::unicode {

inline constexpr char32_t end_of_text = 0xFFFFFFFF;
inline constexpr char32_t replacement_character = 0xFFFD;

// decode() past its ASCII fast path. Constexpr, so that tables of
// characters can be derived from UTF-8 texts at compile time.
constexpr char32_t decode_multibyte(std::string_view text, std::size_t position, std::size_t& length) {
  if (position >= text.size()) {
    length = 0;
    return end_of_text;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[position + i]); };
  const unsigned char lead = byte(0);
  length = 1;
  if (lead < 0x80) return lead;

  std::size_t count;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    count = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    count = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    count = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return replacement_character;
  }
  if (position + count > text.size()) return replacement_character;
  for (std::size_t i = 1; i < count; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return replacement_character;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are ill-formed.
  if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return replacement_character;
  length = count;
  return value;
}

// The scalar value at byte `position` and its length in bytes; end_of_text
// past the end. An ill-formed byte reads as U+FFFD, one byte long.
constexpr char32_t decode(std::string_view text, std::size_t position, std::size_t& length) {
  if (position < text.size() && static_cast<unsigned char>(text[position]) < 0x80) {
    length = 1;
    return static_cast<unsigned char>(text[position]);
  }
  return decode_multibyte(text, position, length);
}

// Writes the UTF-8 form of `c` (at most 4 bytes) to `out`; gives its length.
std::size_t encode_utf8(char32_t c, char* out);
void append_utf8(std::string& out, char32_t c);

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace notebook::unicode

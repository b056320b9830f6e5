#pragma once

// The program's one UTF-8 code: decoding and encoding scalar values, the
// White_Space set, and trimming it. The engine reads notebooks with it; the
// update client reads signature files and passwords, which arrive as bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvell::utf8 {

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

struct DecodedCharacter {
  char32_t code;
  std::size_t length;  // in bytes
};

// The well-formed character at the start of `text` (not empty); none for an
// ill-formed sequence (overlong forms and surrogates included).
constexpr std::optional<DecodedCharacter> decode_well_formed(std::string_view text) {
  std::size_t length = 0;
  const char32_t code = decode(text, 0, length);
  // U+FFFD itself takes three bytes; one byte of it stands for an ill-formed one.
  if (code == replacement_character && length == 1) return std::nullopt;
  return DecodedCharacter{code, length};
}

bool is_well_formed(std::string_view text);

// Writes the UTF-8 form of `c` (at most 4 bytes) to `out`; gives its length.
std::size_t encode(char32_t c, char* out);
void append(std::string& out, char32_t c);

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// `text` without the white space at both ends; an ill-formed byte is not
// white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace quorvell::utf8

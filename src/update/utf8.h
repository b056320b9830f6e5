#pragma once

// The little UTF-8 the update client needs: reading signature files and
// passwords, which arrive as bytes.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvell::update {

struct DecodedCharacter {
  char32_t code;
  std::size_t length;  // in bytes
};

// The well-formed character at the start of `text` (not empty); none for an
// ill-formed sequence (overlong forms and surrogates included).
std::optional<DecodedCharacter> decode_utf8(std::string_view text);

bool is_utf8(std::string_view text);

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace quorvell::update

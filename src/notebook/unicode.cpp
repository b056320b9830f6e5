/*
 * Encodes Unicode scalar values as UTF-8, either into a caller's buffer or onto the end of a
 * string.
 */
#include "notebook/unicode.h"

namespace notebook::unicode {

// The value's range picks the length: one byte below 0x80, two below 0x800, three below 0x10000,
// otherwise four. For example, U+20AC gives E2 82 AC.
std::size_t encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t c) {
  // Four bytes cover every form, and only the length encode_utf8 reports is appended.
  char bytes[4];
  out.append(bytes, encode_utf8(c, bytes));
}

}  // namespace notebook::unicode

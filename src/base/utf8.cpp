/*
 * Checks, encodes and trims UTF-8 text using the decoders in the header. Well-formedness walks the
 * text one decoded character at a time, encoding picks the form from the value's range, and
 * trimming decodes forward from the start, then steps backward from the end.
 */
#include "base/utf8.h"

namespace quorvell::utf8 {

bool is_well_formed(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto character = decode_well_formed(text.substr(at));
    if (!character) return false;
    at += character->length;
  }
  return true;
}

// Chooses the form by range: U+20AC is at least 0x800 and below 0x10000, so it takes three bytes,
// 0xE0|2, 0x80|2 and 0x80|0x2C, giving E2 82 AC.
std::size_t encode(char32_t c, char* out) {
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

void append(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, encode(c, bytes));
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!is_white_space(decode(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  // The backward step never passes `begin`, so the two loops cannot trim the same bytes twice.
  while (end > begin) {
    // Step back over one UTF-8 sequence: continuation bytes are 10xxxxxx.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    const char32_t c = decode(text, start, length);
    // A stray continuation byte or a truncated sequence decodes shorter than the span stepped
    // over, so it ends the trim and stays in the result.
    if (start + length != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quorvell::utf8

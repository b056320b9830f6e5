#include "notebook/comment.h"

#include <cstdint>

#include "notebook/byte_scan.h"
#include "base/utf8.h"

namespace notebook::comment {

namespace {

// Whether the character that ends at byte `end` (> 0) is white space. Every
// byte that is not a UTF-8 continuation byte begins a character (an
// ill-formed byte reads as a character of its own), so stepping back to the
// last such byte finds the character's start.
bool white_space_before(std::string_view line, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
  std::size_t length = 0;
  const char32_t c = quorvell::utf8::decode(line, start, length);
  return start + length == end && quorvell::utf8::is_white_space(c);
}

}  // namespace

SplitSource split_source(std::string_view line) {
  // Only "#" and "/" can begin a comment, and neither occurs inside a
  // multi-byte character: most lines are passed over byte by byte.
  const auto has_sign = [](std::uint64_t word) {
    return byte_scan::any_equal(word, '#') || byte_scan::any_equal(word, '/');
  };
  for (std::size_t position = byte_scan::skip_blocks(line, 0, has_sign); position < line.size(); ++position) {
    const char c = line[position];
    if (c != '#' && c != '/') continue;
    // "//" begins a comment at the start of the line or after white space.
    const bool slashes = c == '/' && position + 1 < line.size() && line[position + 1] == '/';
    if (c == '#' || (slashes && (position == 0 || white_space_before(line, position)))) {
      return {line.substr(0, position), quorvell::utf8::trim_white_space(line.substr(position))};
    }
  }
  return {line, std::nullopt};
}

}  // namespace notebook::comment

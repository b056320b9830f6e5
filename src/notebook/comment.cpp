#include "notebook/comment.h"

#include "notebook/unicode.h"

namespace notebook::comment {

SplitSource split_source(std::string_view line) {
  bool after_white_space = true;  // the start of the line counts as such
  for (std::size_t position = 0; position < line.size();) {
    std::size_t length = 0;
    const char32_t c = unicode::decode(line, position, length);
    const bool slashes = c == '/' && position + 1 < line.size() && line[position + 1] == '/';
    if (c == '#' || (slashes && after_white_space)) {
      return {line.substr(0, position), trim(line.substr(position))};
    }
    after_white_space = unicode::is_white_space(c);
    position += length;
  }
  return {line, std::nullopt};
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!unicode::is_white_space(unicode::decode(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back over one UTF-8 sequence: continuation bytes are 10xxxxxx.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    const char32_t c = unicode::decode(text, start, length);
    if (start + length != end || !unicode::is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace notebook::comment

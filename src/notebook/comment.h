#pragma once

// Where a line's comment starts: at the first "#", or at a "//" that begins
// the line or follows white space.

#include <optional>
#include <string_view>

namespace notebook::comment {

struct SplitSource {
  std::string_view code;                    // untrimmed
  std::optional<std::string_view> comment;  // trimmed; keeps its "#" or "//"
};

SplitSource split_source(std::string_view line);

}  // namespace notebook::comment

// The eight-byte scans against byte-by-byte answers, for every length around
// the block size and the byte sought at every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "notebook/byte_scan.h"

namespace notebook {
namespace {

TEST(ByteScan, CountsEveryMatchWhereverItFalls) {
  for (std::size_t length = 0; length <= 27; ++length) {
    for (std::size_t step = 1; step <= 9; ++step) {
      // Line feeds every `step` bytes, among a byte one above it and one
      // that differs from it in the high bit only.
      std::string text(length, '\x0b');
      for (std::size_t i = 0; i < length; ++i) text[i] = i % step == 0 ? '\n' : (i % 2 == 0 ? '\x8a' : '\x0b');
      SCOPED_TRACE(::testing::Message() << "length " << length << ", step " << step);
      EXPECT_EQ(byte_scan::count(text, '\n'), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    }
  }
  EXPECT_EQ(byte_scan::count(std::string(64, '\xff'), '\xff'), 64u);
}

TEST(ByteScan, TailTestFindsAnEscapeInTheLastBytes) {
  for (std::size_t length = 0; length <= 20; ++length) {
    const std::string clean(length, 'x');
    const std::size_t start = byte_scan::skip_blocks(clean, 0, byte_scan::any_escaped);
    EXPECT_FALSE(byte_scan::tail_has(clean, start, byte_scan::any_escaped)) << "length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char escaped : {'"', '\\', '\n', '\0'}) {
        std::string text = clean;
        text[at] = escaped;
        const std::size_t position = byte_scan::skip_blocks(text, 0, byte_scan::any_escaped);
        EXPECT_TRUE(byte_scan::tail_has(text, position, byte_scan::any_escaped))
            << "length " << length << ", escape at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace notebook

#pragma once

// Pictures for the image service: large in pixels, small in bytes.

#include <cstdint>
#include <string>

namespace quorvell::testing {

// A black PNG of width × height pixels, one bit each: a few kilobytes that
// decode to four bytes a pixel.
std::string black_png(std::uint32_t width, std::uint32_t height);

}  // namespace quorvell::testing

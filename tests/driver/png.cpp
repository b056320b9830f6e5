/*
 * Builds a PNG file by hand with zlib: an all-zero image in one-bit greyscale, whose pixel rows
 * compress to very little. Each chunk is a big-endian data length, the type, the data and a CRC
 * over type and data. An empty string comes back when compression fails.
 */
#include "png.h"

#include <zlib.h>

namespace quorvell::testing {

std::string black_png(std::uint32_t width, std::uint32_t height) {
  const auto big_endian = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(crc);
  };
  // Each row is one filter byte followed by one bit per pixel, rounded up to whole bytes. Width 10
  // gives 1 + 2 = 3 bytes a row, so height 4 gives 12 zero bytes.
  const std::string rows(static_cast<std::size_t>(height) * (1 + (width + 7) / 8), '\0');  // filter 0, black
  std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
  uLongf packed_size = packed.size();
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
               static_cast<uLong>(rows.size())) != Z_OK) {
    return {};
  }
  packed.resize(packed_size);
  const std::string header = big_endian(width) + big_endian(height) + std::string("\x01\0\0\0\0", 5);  // 1-bit grey
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

}  // namespace quorvell::testing

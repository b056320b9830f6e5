#pragma once

// Standard Base64 (the alphabet with "+" and "/", padded to a multiple of four
// characters), the one codec of the program: minisign keys and signatures,
// the manifest's update key, and bytes crossing the bridge (JSON has no byte
// type).

#include <expected>
#include <string>
#include <string_view>

namespace quorvell {

std::string encode_base64(std::string_view bytes);
// The Base64 text of `bytes` as a JSON string, quotes included.
std::string json_base64(std::string_view bytes);

// The bytes of `text`, or why it is not standard Base64: the offset of a
// character outside the alphabet, or incomplete data or wrong padding at the
// end.
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace quorvell

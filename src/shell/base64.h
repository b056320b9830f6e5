#pragma once

// Bytes cross the bridge as standard Base64 text (JSON has no byte type).

#include <optional>
#include <string>
#include <string_view>

namespace quorvell::shell {

std::string encode_base64(std::string_view bytes);
// The Base64 text of `bytes` as a JSON string (quotes included), written
// into one buffer: a file read for the page is copied no more than once.
std::string json_base64(std::string_view bytes);
// None unless `text` is standard Base64: the alphabet with "+" and "/", and
// padded to a multiple of four characters.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace quorvell::shell

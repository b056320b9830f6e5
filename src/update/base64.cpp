/*
 * Converts between bytes and padded standard Base64 through libsodium's original variant, and
 * decodes strictly: every character of the text must be taken.
 */
#include "update/base64.h"

#include <sodium.h>

namespace quorvell {

namespace {

// The '=' passes here too; where padding may stand is left to libsodium.
bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // White space or any other character fails here with its offset, before libsodium sees the
    // text, since no characters to ignore are given.
    if (!in_alphabet(text[i])) return std::unexpected("unexpected character at offset " + std::to_string(i));
  }
  // An upper bound on the output: 8 characters get 8/4*3+3 = 9 bytes of room for at most 6, and
  // the decoded length then trims it.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // libsodium stops at what it cannot take; all of the text must be taken.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("the text ends with incomplete data or wrong padding"));
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace quorvell

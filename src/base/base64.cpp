#include "base/base64.h"

#include <sodium.h>

namespace quorvell {

namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

}  // namespace

namespace {

// The Base64 text of `bytes` with `quote` before and after it, in one
// allocation: a file read for the page is not copied again.
std::string encode_quoted(std::string_view bytes, std::string_view quote) {
  const std::size_t with_nul = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text;
  text.reserve(with_nul - 1 + 2 * quote.size());
  text.append(quote);
  text.resize(quote.size() + with_nul - 1);
  // The terminating NUL lands on the string's own terminator.
  sodium_bin2base64(text.data() + quote.size(), with_nul, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.append(quote);
  return text;
}

}  // namespace

std::string encode_base64(std::string_view bytes) { return encode_quoted(bytes, ""); }

std::string json_base64(std::string_view bytes) { return encode_quoted(bytes, "\""); }

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!in_alphabet(text[i])) return std::unexpected("unexpected character at offset " + std::to_string(i));
  }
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

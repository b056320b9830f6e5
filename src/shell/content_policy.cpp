#include "shell/content_policy.h"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include "base/base64.h"

namespace quorvell::shell {

std::optional<std::string> make_style_nonce() {
  std::array<char, 16> bytes;
  // Up to 256 bytes come whole from getrandom, once the pool is ready.
  ssize_t got = -1;
  do {
    got = getrandom(bytes.data(), bytes.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(bytes.size())) return std::nullopt;
  return encode_base64(std::string_view(bytes.data(), bytes.size()));
}

std::string content_security_policy(std::string_view style_nonce) {
  return "default-src 'none'; script-src 'self'; style-src 'self' 'nonce-" + std::string(style_nonce) +
         "'; img-src 'self' data:; font-src 'self'; connect-src 'self'; frame-src 'none'; object-src 'none'; "
         "base-uri 'none'; form-action 'none'";
}

std::string style_nonce_script(std::string_view style_nonce) {
  // Base64 holds no quote or backslash: the text goes into the script as it is.
  return "Object.defineProperty(window, '__QUORVELL_STYLE_NONCE__', {value: '" + std::string(style_nonce) +
         "', enumerable: false, configurable: false, writable: false});";
}

}  // namespace quorvell::shell

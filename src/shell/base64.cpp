#include "shell/base64.h"

#include <glib.h>

#include <algorithm>

namespace quorvell::shell {

namespace {

// GLib's decoder skips what it does not know, so the text is checked first.
bool is_base64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '/';
    if (!alphabet) return false;
  }
  return true;
}

}  // namespace

namespace {

// Base64 of `bytes` between `before` and `after`, in a string sized once.
std::string encode_between(std::string_view before, std::string_view bytes, std::string_view after) {
  const std::size_t encoded = (bytes.size() + 2) / 3 * 4;
  std::string text;
  text.resize_and_overwrite(before.size() + encoded + after.size(), [&](char* out, std::size_t size) {
    before.copy(out, before.size());
    gint state = 0, save = 0;
    char* body = out + before.size();
    // Without line breaks, the steps write exactly `encoded` characters.
    gsize written = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), FALSE, body,
                                         &state, &save);
    written += g_base64_encode_close(FALSE, body + written, &state, &save);
    after.copy(body + written, after.size());
    return std::min(size, before.size() + written + after.size());
  });
  return text;
}

}  // namespace

std::string encode_base64(std::string_view bytes) { return encode_between("", bytes, ""); }

std::string json_base64(std::string_view bytes) { return encode_between("\"", bytes, "\""); }

std::optional<std::string> decode_base64(std::string_view text) {
  if (!is_base64(text)) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  gint state = 0;
  guint save = 0;
  bytes.resize(g_base64_decode_step(text.data(), text.size(), reinterpret_cast<guchar*>(bytes.data()), &state, &save));
  return bytes;
}

}  // namespace quorvell::shell

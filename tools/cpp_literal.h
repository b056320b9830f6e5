#pragma once

// C++ string literals for the generators' output.

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvell::tools {

// A C++ string literal of `text`; everything outside printable ASCII is a
// fixed-width octal escape, so a following digit can never extend it.
inline std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  return out + "\"";
}

}  // namespace quorvell::tools

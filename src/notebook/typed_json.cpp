/*
 * Builds the error texts of the typed JSON reader and reads unsigned 32-bit integers.
 * describe_json_value names a value by its kind; for floats, describe_float writes the shortest
 * digits that read back as the same double, in plain notation, and for strings, describe_string
 * quotes and escapes the text. invalid_type and u32_from_json wrap those descriptions in "invalid
 * type" and "invalid value" messages.
 */
#include "notebook/typed_json.h"

#include <charconv>

namespace notebook::typed_json {

namespace {

// The shortest digits that read back as the same double, in plain notation,
// with ".0" after an integral value.
std::string describe_float(double value) {
  char buffer[64];
  // With no precision given, to_chars writes the shortest digits that read back as the same
  // double; 64 bytes hold any of them.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  int exponent = 0;
  // A '+' after the 'e' is skipped because from_chars does not accept a leading plus sign.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(),
                  exponent);

  std::string text;
  if (mantissa.front() == '-') {
    text.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  // Below one: 1.5e-3 has digits "15", and 2 zeros after "0." give "0.0015".
  if (exponent < 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
  } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
    text += digits;
    text.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    text += ".0";
  } else {
    text.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
    text += '.';
    text.append(digits, static_cast<std::size_t>(exponent) + 1);
  }
  return text;
}

std::string describe_string(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text = "string \"";
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\0':
        text += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          text += "\\u{";
          if (c >= 0x10) text += hex[c >> 4];
          text += hex[c & 0xF];
          text += '}';
        } else {
          text += ch;
        }
    }
  }
  text += '"';
  return text;
}

}  // namespace

std::string invalid_type(const json::Value& value, std::string_view expected) {
  // e.g. "invalid type: sequence, expected u32".
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::expected<std::uint32_t, std::string> u32_from_json(const json::Value& value) {
  if (value.kind() != json::Kind::Integer) return std::unexpected(invalid_type(value, "u32"));
  const std::string_view digits = value.text();
  // "-0" is the integer zero written with a sign.
  if (digits == "-0") return 0u;
  std::uint32_t number = 0;
  // A sign or too many digits for 32 bits leave the range.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc{}) {
    return std::unexpected("invalid value: " + describe_json_value(value) + ", expected u32");
  }
  return number;
}

std::string describe_json_value(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null:
      return "null";
    case json::Kind::Boolean:
      return "boolean `" + std::string(value.text()) + "`";
    case json::Kind::Integer:
      // Digits as written, but for the sign of "-0", which is the integer zero.
      return "integer `" + std::string(value.text() == "-0" ? "0" : value.text()) + "`";
    case json::Kind::Float:
      return "floating point `" + describe_float(value.float_value()) + "`";
    case json::Kind::String:
      return describe_string(value.text());
    case json::Kind::Array:
      return "sequence";
    case json::Kind::Object:
      break;
  }
  return "map";
}

}  // namespace notebook::typed_json

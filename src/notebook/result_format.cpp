#include "notebook/result_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

namespace notebook::result_format {

namespace {

using types::CurrencyUnit;
using types::hundred;
using types::NotebookDecimalSeparator;
using types::NotebookRoundingMode;
using types::NotebookThousandSeparator;
using types::ValueKind;

template <typename Enum, std::size_t Count>
using NameTable = std::array<std::pair<std::string_view, Enum>, Count>;

constexpr NameTable<NotebookRoundingMode, 7> rounding_mode_names{{
    {"halfEven", NotebookRoundingMode::HalfEven},
    {"halfUp", NotebookRoundingMode::HalfUp},
    {"halfDown", NotebookRoundingMode::HalfDown},
    {"down", NotebookRoundingMode::Down},
    {"up", NotebookRoundingMode::Up},
    {"floor", NotebookRoundingMode::Floor},
    {"ceiling", NotebookRoundingMode::Ceiling},
}};

constexpr NameTable<NotebookThousandSeparator, 3> thousand_separator_names{{
    {"none", NotebookThousandSeparator::None},
    {"comma", NotebookThousandSeparator::Comma},
    {"space", NotebookThousandSeparator::Space},
}};

constexpr NameTable<NotebookDecimalSeparator, 2> decimal_separator_names{{
    {"period", NotebookDecimalSeparator::Period},
    {"comma", NotebookDecimalSeparator::Comma},
}};

std::string invalid_type(const json::Value& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// The shortest digits that read back as the same double, in plain notation,
// with ".0" after an integral value.
std::string describe_float(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  int exponent = 0;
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

template <typename Enum, std::size_t Count>
std::string unknown_variant(std::string_view name, const NameTable<Enum, Count>& names) {
  std::string text = "unknown variant `";
  text.append(name).append("`, expected ");
  const auto quoted = [&text](std::string_view word) { text.append("`").append(word).append("`"); };
  if (Count == 2) {
    quoted(names[0].first);
    text.append(" or ");
    quoted(names[1].first);
    return text;
  }
  text.append("one of ");
  for (std::size_t i = 0; i < Count; ++i) {
    if (i > 0) text.append(", ");
    quoted(names[i].first);
  }
  return text;
}

template <typename Enum, std::size_t Count>
std::expected<Enum, std::string> from_name(std::string_view name, const NameTable<Enum, Count>& names) {
  for (const auto& [text, member] : names) {
    if (text == name) return member;
  }
  return std::unexpected(unknown_variant(name, names));
}

// A name as a string, or as the one key of an object whose value is null.
template <typename Enum, std::size_t Count>
std::expected<Enum, std::string> enumeration_from_json(const json::Value& value, const NameTable<Enum, Count>& names) {
  if (value.kind() == json::Kind::String) return from_name(value.text(), names);
  if (value.kind() != json::Kind::Object) return std::unexpected(invalid_type(value, "string or map"));
  const std::vector<json::Member> entries = value.members();
  if (entries.size() != 1) return std::unexpected(std::string("invalid value: map, expected map with a single key"));
  const json::Member& entry = entries.front();
  const std::expected<Enum, std::string> member = from_name(entry.key, names);
  if (!member) return member;
  if (!entry.value.is_null()) return std::unexpected(invalid_type(entry.value, "unit"));
  return member;
}

enum class Field { MaximumFractionDigits, RoundingMode, ThousandSeparator, DecimalSeparator };

std::optional<Field> result_format_field_from_name(std::string_view key) {
  if (key == "maximumFractionDigits") return Field::MaximumFractionDigits;
  if (key == "roundingMode") return Field::RoundingMode;
  if (key == "thousandSeparator") return Field::ThousandSeparator;
  if (key == "decimalSeparator") return Field::DecimalSeparator;
  return std::nullopt;
}

template <typename Enum, std::size_t Count>
std::string set_enumeration(const json::Value& value, const NameTable<Enum, Count>& names, Enum& field) {
  const std::expected<Enum, std::string> member = enumeration_from_json(value, names);
  if (!member) return member.error();
  field = *member;
  return {};
}

// Sets one field; an empty text on success, else the error.
std::string read_field(Field field, const json::Value& value, NotebookResultFormat& format) {
  switch (field) {
    case Field::MaximumFractionDigits: {
      const std::expected<std::uint32_t, std::string> digits = u32_from_json(value);
      if (!digits) return digits.error();
      format.maximum_fraction_digits = *digits;
      return {};
    }
    case Field::RoundingMode:
      return set_enumeration(value, rounding_mode_names, format.rounding_mode);
    case Field::ThousandSeparator:
      return set_enumeration(value, thousand_separator_names, format.thousand_separator);
    case Field::DecimalSeparator:
      return set_enumeration(value, decimal_separator_names, format.decimal_separator);
  }
  return {};
}

constexpr std::string_view result_format_expected = "struct NotebookResultFormat";
constexpr std::array<Field, 4> field_order = {Field::MaximumFractionDigits, Field::RoundingMode,
                                              Field::ThousandSeparator, Field::DecimalSeparator};

}  // namespace

namespace {

// What a value's unit or kind puts around its number.
struct Affixes {
  std::string_view prefix = {};
  std::string_view suffix = {};
  bool space_before_suffix = false;
};

// The formatted decimal within its affixes, written into one buffer and made
// a string once.
std::string decimal_text(const Decimal& value, const NotebookResultFormat& format, const Affixes& affixes = {}) {
  const Decimal rounded = value.round_to(format.maximum_fraction_digits, format.rounding_mode);
  const Decimal magnitude = rounded.abs().normalized();
  char digits[Decimal::max_digits];
  const char* const end = digits + sizeof digits;
  const char* const begin = magnitude.write_digits(digits + sizeof digits);
  const char* const point = end - magnitude.scale();
  const std::string_view integer(begin, static_cast<std::size_t>(point - begin));
  const std::string_view fraction(point, static_cast<std::size_t>(end - point));

  // Sign, grouped digits, point and the longest unit text fit easily.
  char buffer[2 * Decimal::max_digits + 32];
  char* at = buffer;
  const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
  put(affixes.prefix);
  if (rounded.is_negative()) *at++ = '-';
  if (format.thousand_separator == types::NotebookThousandSeparator::None) {
    put(integer);
  } else {
    const char separator = format.thousand_separator == types::NotebookThousandSeparator::Comma ? ',' : ' ';
    for (std::size_t i = 0; i < integer.size(); ++i) {
      if (i > 0 && (integer.size() - i) % 3 == 0) *at++ = separator;
      *at++ = integer[i];
    }
  }
  if (!fraction.empty()) {
    *at++ = format.decimal_separator == types::NotebookDecimalSeparator::Comma ? ',' : '.';
    put(fraction);
  }
  if (affixes.space_before_suffix) *at++ = ' ';
  put(affixes.suffix);
  return std::string(buffer, at);
}

}  // namespace

std::string format_decimal(const Decimal& value, const NotebookResultFormat& format) {
  return decimal_text(value, format);
}

std::optional<std::string> format_value(const EvaluationValue& value, const NotebookResultFormat& format) {
  switch (value.kind()) {
    case ValueKind::Number:
      return decimal_text(value.decimal(), format);
    case ValueKind::Percentage: {
      const std::optional<Decimal> percent = Decimal::multiply(value.decimal(), hundred());
      if (!percent) return std::nullopt;
      return decimal_text(*percent, format, {.suffix = "%"});
    }
    case ValueKind::Quantity:
      break;
  }
  const std::string_view symbol = value.unit().symbol();
  if (value.unit() == CurrencyUnit::Euro) {
    return decimal_text(value.decimal(), format, {.suffix = symbol, .space_before_suffix = true});
  }
  if (value.unit().is_currency()) return decimal_text(value.decimal(), format, {.prefix = symbol});
  return decimal_text(value.decimal(), format, {.suffix = symbol});
}

std::expected<NotebookResultFormat, std::string> result_format_from_json(const json::Value& value) {
  NotebookResultFormat format;
  if (value.kind() == json::Kind::Object) {
    // The members come in ascending byte order of their keys, so the first
    // bad value is the one under the first of them.
    for (const json::Member& member : value.members()) {
      const std::optional<Field> field = result_format_field_from_name(member.key);
      if (!field) continue;
      if (std::string error = read_field(*field, member.value, format); !error.empty()) {
        return std::unexpected(error);
      }
    }
    return format;
  }
  if (value.kind() == json::Kind::Array) {
    std::size_t count = 0;
    for (const json::Value element : value.elements()) {
      if (count < field_order.size()) {
        if (std::string error = read_field(field_order[count], element, format); !error.empty()) {
          return std::unexpected(error);
        }
      }
      ++count;
    }
    if (count > field_order.size()) {
      return std::unexpected("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }
    return format;
  }
  return std::unexpected(invalid_type(value, result_format_expected));
}

std::expected<std::optional<NotebookResultFormat>, std::string> optional_result_format_from_arg(
    const json::Value& arguments) {
  if (arguments.kind() != json::Kind::Object) return std::nullopt;
  const std::optional<json::Value> entry = arguments.find("resultFormat");
  if (!entry || entry->is_null()) return std::nullopt;
  const std::expected<NotebookResultFormat, std::string> format = result_format_from_json(*entry);
  if (!format) return std::unexpected(format.error());
  return *format;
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

}  // namespace notebook::result_format

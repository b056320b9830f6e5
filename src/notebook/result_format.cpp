#include "notebook/result_format.h"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace notebook::result_format {

namespace {

using nlohmann::json;
using types::CurrencyUnit;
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

const Decimal& hundred() {
  static const Decimal value = Decimal::from_integer(100);
  return value;
}

std::string invalid_type(const json& value, std::string_view expected) {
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

std::string describe_string(const std::string& value) {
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
std::expected<Enum, std::string> enumeration_from_json(const json& value, const NameTable<Enum, Count>& names) {
  if (value.is_string()) return from_name(value.get_ref<const std::string&>(), names);
  if (!value.is_object()) return std::unexpected(invalid_type(value, "string or map"));
  if (value.size() != 1) return std::unexpected(std::string("invalid value: map, expected map with a single key"));
  const auto entry = value.begin();
  const std::expected<Enum, std::string> member = from_name(entry.key(), names);
  if (!member) return member;
  if (!entry.value().is_null()) return std::unexpected(invalid_type(entry.value(), "unit"));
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
std::string set_enumeration(const json& value, const NameTable<Enum, Count>& names, Enum& field) {
  const std::expected<Enum, std::string> member = enumeration_from_json(value, names);
  if (!member) return member.error();
  field = *member;
  return {};
}

// Sets one field; an empty text on success, else the error.
std::string read_field(Field field, const json& value, NotebookResultFormat& format) {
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

std::string format_decimal(const Decimal& value, const NotebookResultFormat& format) {
  const Decimal rounded = value.round_to(format.maximum_fraction_digits, format.rounding_mode);
  const std::string plain = rounded.abs().normalized().to_string();
  const std::size_t point = plain.find('.');
  const std::string_view integer = std::string_view(plain).substr(0, point);

  std::string text;
  text.reserve(plain.size() + plain.size() / 3 + 2);
  if (rounded.is_negative()) text.push_back('-');
  if (format.thousand_separator == types::NotebookThousandSeparator::None) {
    text.append(integer);
  } else {
    const char separator = format.thousand_separator == types::NotebookThousandSeparator::Comma ? ',' : ' ';
    for (std::size_t i = 0; i < integer.size(); ++i) {
      if (i > 0 && (integer.size() - i) % 3 == 0) text.push_back(separator);
      text.push_back(integer[i]);
    }
  }
  if (point != std::string::npos) {
    text.push_back(format.decimal_separator == types::NotebookDecimalSeparator::Comma ? ',' : '.');
    text.append(plain, point + 1);
  }
  return text;
}

std::optional<std::string> format_value(const EvaluationValue& value, const NotebookResultFormat& format) {
  switch (value.kind()) {
    case ValueKind::Number:
      return format_decimal(value.decimal(), format);
    case ValueKind::Percentage: {
      const std::optional<Decimal> percent = Decimal::multiply(value.decimal(), hundred());
      if (!percent) return std::nullopt;
      return format_decimal(*percent, format) + "%";
    }
    case ValueKind::Quantity:
      break;
  }
  std::string text = format_decimal(value.decimal(), format);
  const std::string_view symbol = value.unit().symbol();
  if (value.unit() == CurrencyUnit::Euro) return text.append(" ").append(symbol);
  if (value.unit().is_currency()) return text.insert(0, symbol);
  return text.append(symbol);
}

std::expected<NotebookResultFormat, std::string> result_format_from_json(const json& value) {
  NotebookResultFormat format;
  if (value.is_object()) {
    // The object's keys come in ascending byte order, so the first bad value
    // is the one under the first of them.
    for (const auto& entry : value.items()) {
      const std::optional<Field> field = result_format_field_from_name(entry.key());
      if (!field) continue;
      if (std::string error = read_field(*field, entry.value(), format); !error.empty()) {
        return std::unexpected(error);
      }
    }
    return format;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size() && i < field_order.size(); ++i) {
      if (std::string error = read_field(field_order[i], value[i], format); !error.empty()) {
        return std::unexpected(error);
      }
    }
    if (value.size() > field_order.size()) {
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    }
    return format;
  }
  return std::unexpected(invalid_type(value, result_format_expected));
}

std::expected<std::optional<NotebookResultFormat>, std::string> optional_result_format_from_arg(
    const json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const auto entry = arguments.find("resultFormat");
  if (entry == arguments.end() || entry->is_null()) return std::nullopt;
  const std::expected<NotebookResultFormat, std::string> format = result_format_from_json(*entry);
  if (!format) return std::unexpected(format.error());
  return *format;
}

std::expected<std::uint32_t, std::string> u32_from_json(const json& value) {
  const auto out_of_range = [&] { return "invalid value: " + describe_json_value(value) + ", expected u32"; };
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(out_of_range());
    return static_cast<std::uint32_t>(number);
  }
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, "u32"));
  // A signed integer is negative, except "-0": the integer zero written with a sign.
  if (value.get<std::int64_t>() != 0) return std::unexpected(out_of_range());
  return 0u;
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + describe_float(value.get<double>()) + "`";
    case json::value_t::string:
      return describe_string(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
    case json::value_t::discarded:
      break;
  }
  return "map";
}

}  // namespace notebook::result_format

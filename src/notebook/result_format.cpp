/*
 * Writes evaluation values as result-column text and reads the result format from its JSON form.
 * format_value picks a prefix or suffix from the value's kind and unit, then decimal_text rounds
 * the number, splits it into integer and fraction digits, groups the integer digits and joins
 * everything in one stack buffer. result_format_from_json accepts an object, whose known keys each
 * go through read_field, or an array, whose elements fill the fields in field_order. The first
 * failing field's error text is returned, and fields that are not given keep the defaults of
 * NotebookResultFormat.
 */
#include "notebook/result_format.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "notebook/typed_json.h"

namespace notebook::result_format {

namespace {

using typed_json::enumeration_from_json;
using typed_json::invalid_type;
using typed_json::NameTable;
using typed_json::u32_from_json;
using types::CurrencyUnit;
using types::hundred;
using types::NotebookDecimalSeparator;
using types::NotebookRoundingMode;
using types::NotebookThousandSeparator;
using types::ValueKind;

// The names are compared byte for byte by enumeration_from_json, and their order here is the order
// in which the unknown-variant error lists them.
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

// With exactly two entries, the unknown-variant error reads "expected `period` or `comma`" instead
// of "one of".
constexpr NameTable<NotebookDecimalSeparator, 2> decimal_separator_names{{
    {"period", NotebookDecimalSeparator::Period},
    {"comma", NotebookDecimalSeparator::Comma},
}};

enum class Field { MaximumFractionDigits, RoundingMode, ThousandSeparator, DecimalSeparator };

// Keys must match exactly, case included; an unknown key gives none, and the object reader skips
// it without error.
std::optional<Field> result_format_field_from_name(std::string_view key) {
  if (key == "maximumFractionDigits") return Field::MaximumFractionDigits;
  if (key == "roundingMode") return Field::RoundingMode;
  if (key == "thousandSeparator") return Field::ThousandSeparator;
  if (key == "decimalSeparator") return Field::DecimalSeparator;
  return std::nullopt;
}

// On success the variant is written into `field` and the text is empty; on failure `field` is left
// as it was and the reader's error is returned.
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
      // A negative integer, a float or an integer above 4294967295 is an error; "-0" reads as 0.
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

// Names the type in the invalid-type error, e.g. "invalid type: integer `5`, expected struct
// NotebookResultFormat".
constexpr std::string_view result_format_expected = "struct NotebookResultFormat";
// Positions for the array form: [2, "halfUp"] sets the fraction digits and the rounding mode and
// keeps both separators at their defaults.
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
  // The sign is taken from the rounded value and the digits from its magnitude, so the minus sign
  // is written on its own, after any prefix.
  const Decimal rounded = value.round_to(format.maximum_fraction_digits, format.rounding_mode);
  const Decimal magnitude = rounded.abs().normalized();
  char digits[Decimal::max_digits];
  const char* const end = digits + sizeof digits;
  // The digits are written backwards so that they end at `end`, and the last scale() of them form
  // the fraction: 1234.5 with scale 1 gives "12345", which splits into "1234" and "5".
  const char* const begin = magnitude.write_digits(digits + sizeof digits);
  const char* const point = end - magnitude.scale();
  const std::string_view integer(begin, static_cast<std::size_t>(point - begin));
  const std::string_view fraction(point, static_cast<std::size_t>(end - point));

  // Sign, grouped digits, point and the longest unit text fit easily.
  char buffer[2 * Decimal::max_digits + 32];
  char* at = buffer;
  // Copies a text at `at` and moves `at` past it.
  const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
  put(affixes.prefix);
  if (rounded.is_negative()) *at++ = '-';
  if (format.thousand_separator == types::NotebookThousandSeparator::None) {
    put(integer);
  } else {
    const char separator = format.thousand_separator == types::NotebookThousandSeparator::Comma ? ',' : ' ';
    for (std::size_t i = 0; i < integer.size(); ++i) {
      // A separator goes before each digit, other than the first, whose count of remaining digits
      // (itself included) is a multiple of three: "1234567" gets one before '2' (6 left) and one
      // before '5' (3 left), giving "1,234,567".
      if (i > 0 && (integer.size() - i) % 3 == 0) *at++ = separator;
      *at++ = integer[i];
    }
  }
  // An integral result gets no decimal separator at all.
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

// A number is written bare. A percentage holds its fraction and is shown a hundredfold with "%",
// so 0.25 becomes "25%". When that multiplication gives none, the result is none.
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
  // Only quantities reach this point, and their symbol comes from the unit tables, e.g. "kg", so 5
  // kilograms prints as "5kg" with no space.
  const std::string_view symbol = value.unit().symbol();
  if (value.unit() == CurrencyUnit::Euro) {
    // The euro's symbol follows the number after a space, with the decimal separator as the format
    // sets it.
    return decimal_text(value.decimal(), format, {.suffix = symbol, .space_before_suffix = true});
  }
  // Other currencies lead, and their symbol comes before the minus sign of a negative amount.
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
      // The first error ends the read; the partly filled format is discarded.
      if (std::string error = read_field(*field, member.value, format); !error.empty()) {
        return std::unexpected(error);
      }
    }
    return format;
  }
  // Elements past the fourth are counted but not read, so with five elements an error in the first
  // four is reported first; otherwise the result is "invalid length 5, expected fewer elements in
  // array".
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
  // Any other kind, such as a string or a number, is an invalid-type error.
  return std::unexpected(invalid_type(value, result_format_expected));
}

std::expected<std::optional<NotebookResultFormat>, std::string> optional_result_format_from_arg(
    const json::Value& arguments) {
  // A non-object argument value, an absent key and a null all give none rather than an error; only
  // a present, non-null value that fails to read is an error.
  if (arguments.kind() != json::Kind::Object) return std::nullopt;
  const std::optional<json::Value> entry = arguments.find("resultFormat");
  if (!entry || entry->is_null()) return std::nullopt;
  const std::expected<NotebookResultFormat, std::string> format = result_format_from_json(*entry);
  if (!format) return std::unexpected(format.error());
  return *format;
}

}  // namespace notebook::result_format

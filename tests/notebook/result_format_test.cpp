/*
 * Tests how notebook results become text and how a result format is read from JSON. format_decimal
 * rounds a decimal to a NotebookResultFormat's maximum fraction digits under its rounding mode,
 * trims trailing zeros and inserts the separators. format_value writes numbers, percentages scaled
 * by 100 and quantities with their unit symbols, and returns no text when the scaled percentage
 * does not fit. result_format_from_json and optional_result_format_from_arg read the format, and
 * their error texts describe offending values the way describe_json_value does; helpers here
 * render formats as strings so failures print readable expectations.
 */
#include "notebook/result_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "decimal_literals.h"
#include "notebook/decimal.h"
#include "notebook/json_reader.h"
#include "notebook/typed_json.h"
#include "notebook/types/result_format.h"
#include "notebook/types/unit.h"
#include "notebook/types/value.h"

namespace notebook {
namespace {

using testing::dec;

using result_format::format_decimal;
using result_format::format_value;
using result_format::optional_result_format_from_arg;
using result_format::result_format_from_json;
using typed_json::describe_json_value;

using types::CurrencyUnit;
using types::DistanceUnit;
using types::EvaluationValue;
using types::NotebookDecimalSeparator;
using types::NotebookResultFormat;
using types::NotebookThousandSeparator;
using types::Unit;
using types::WeightUnit;

using Mode = RoundingMode;
using Ts = NotebookThousandSeparator;
using Ds = NotebookDecimalSeparator;

// Its digits also appear with the point moved, as 7.9228162514264337593543950335 and
// 7922816251426433759354395033.5, to test fractions at the full coefficient width.
constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1
// One unit in the 28th fractional place, the finest step in these tests; it rounds to 0 at two
// digits unless the mode moves it away from zero.
constexpr const char* kTiny = "0.0000000000000000000000000001";
// One third to 28 fractional places, so every fraction digit limit below 28 cuts digits and every
// limit from 28 up leaves it whole.
constexpr const char* kThird = "0.3333333333333333333333333333";
// The largest uint32 value and the top of maximum_fraction_digits; the reader accepts it, and
// format_decimal treats it like any limit beyond the decimal's scale.
constexpr std::uint32_t kMaxDigits = 4294967295u;

// The defaults, two fraction digits, HalfEven, no thousand separator and a period, are the same
// format that result_format_from_json reads from an empty object or array.
NotebookResultFormat fmt(std::uint32_t digits = 2, Mode mode = Mode::HalfEven, Ts thousands = Ts::None,
                         Ds decimal = Ds::Period) {
  return NotebookResultFormat{digits, mode, thousands, decimal};
}

// Spells each mode as the JSON reader names it, for trace messages; "?" is returned only for a
// value outside the seven enumerators.
const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::HalfEven:
      return "halfEven";
    case Mode::HalfUp:
      return "halfUp";
    case Mode::HalfDown:
      return "halfDown";
    case Mode::Down:
      return "down";
    case Mode::Up:
      return "up";
    case Mode::Floor:
      return "floor";
    case Mode::Ceiling:
      return "ceiling";
  }
  return "?";
}

// The name arrays are indexed by each enum's integer value, so they are right only while the
// thousand separators are numbered none, comma, space and the decimal separators period, comma,
// both from 0.
std::string show(const NotebookResultFormat& format) {
  const char* thousands[] = {"none", "comma", "space"};
  const char* decimal[] = {"period", "comma"};
  return std::string("{") + std::to_string(format.maximum_fraction_digits) + ", " + mode_name(format.rounding_mode) +
         ", " + thousands[static_cast<int>(format.thousand_separator)] + ", " +
         decimal[static_cast<int>(format.decimal_separator)] + "}";
}

// An error reads "error: " followed by its text, so read results and expected formats compare as
// one string and the error tests can match on the prefix.
std::string show(const std::expected<NotebookResultFormat, std::string>& read) {
  return read ? show(*read) : "error: " + read.error();
}

// Lets an absent result show as "none" in a string comparison instead of failing on the optional.
std::string text_of(const std::optional<std::string>& text) { return text ? *text : "none"; }

// ---------------------------------------------------------------------------
// format_decimal

TEST(FormatDecimal, DigitsSignsAndSeparators) {
  struct Case {
    const char* value;
    NotebookResultFormat format;
    const char* text;
  };
  // Traced examples: 999.995 to two digits under HalfEven drops an exact half after the odd digit
  // 9, so it rounds up to 1000.00, and once the zeros are trimmed the point goes too, giving
  // "1,000". -0.001 rounds to a plain "0", whereas an input that is already a negative zero keeps
  // its sign. -1234.5 to zero digits stays at 1234 because 4 is even. With a comma for both
  // separators, 1234.5 becomes "1,234,5"; nothing rejects that pair.
  const Case cases[] = {
      // The edge-case table of the result column.
      {"1234567.891", fmt(2, Mode::HalfEven, Ts::Comma), "1,234,567.89"},
      {"1234567.891", fmt(2, Mode::HalfEven, Ts::Space, Ds::Comma), "1 234 567,89"},
      {"1234.5", fmt(2, Mode::HalfEven, Ts::Comma, Ds::Comma), "1,234,5"},
      {"999.995", fmt(2, Mode::HalfEven, Ts::Comma), "1,000"},
      {"1.50", fmt(), "1.5"},
      {"-0.001", fmt(), "0"},
      {kTiny, fmt(2), "0"},
      {kTiny, fmt(28), kTiny},
      {kTiny, fmt(2, Mode::Up), "0.01"},
      {kThird, fmt(40), kThird},
      {"1000000", fmt(2, Mode::HalfEven, Ts::Space), "1 000 000"},
      {"-1234.5", fmt(0, Mode::HalfEven, Ts::Comma), "-1,234"},

      // No padding, and trailing zeros go from the fraction only.
      {"2", fmt(5), "2"},
      {"2.00", fmt(), "2"},
      {"0.05", fmt(), "0.05"},
      {".5", fmt(), "0.5"},
      {"100", fmt(), "100"},
      {"1000.000", fmt(), "1000"},
      {"100.10", fmt(), "100.1"},
      {"10.04", fmt(1), "10"},
      {"0.96", fmt(1), "1"},

      // Zeros of both signs: the sign of a zero survives every scale.
      {"0", fmt(), "0"},
      {"0.000", fmt(), "0"},
      {"-0", fmt(), "-0"},
      {"-0", fmt(0), "-0"},
      {"-0.000", fmt(2), "-0"},
      {"-0.000", fmt(0, Mode::Ceiling), "-0"},
      {"-0.00", fmt(40, Mode::HalfEven, Ts::Comma, Ds::Comma), "-0"},

      // Grouping of 1 to 7 integer digits, with and without a sign.
      {"1", fmt(2, Mode::HalfEven, Ts::Comma), "1"},
      {"12", fmt(2, Mode::HalfEven, Ts::Comma), "12"},
      {"123", fmt(2, Mode::HalfEven, Ts::Comma), "123"},
      {"1234", fmt(2, Mode::HalfEven, Ts::Comma), "1,234"},
      {"12345", fmt(2, Mode::HalfEven, Ts::Comma), "12,345"},
      {"123456", fmt(2, Mode::HalfEven, Ts::Comma), "123,456"},
      {"1234567", fmt(2, Mode::HalfEven, Ts::Comma), "1,234,567"},
      {"-1", fmt(2, Mode::HalfEven, Ts::Space), "-1"},
      {"-123", fmt(2, Mode::HalfEven, Ts::Space), "-123"},
      {"-1234", fmt(2, Mode::HalfEven, Ts::Space), "-1 234"},
      {"-123456", fmt(2, Mode::HalfEven, Ts::Comma), "-123,456"},
      {"-1234567.5", fmt(2, Mode::HalfEven, Ts::Space), "-1 234 567.5"},
      {"1000", fmt(2, Mode::HalfEven, Ts::Comma), "1,000"},
      {"0.5", fmt(2, Mode::HalfEven, Ts::Comma), "0.5"},
      {"1234567", fmt(2, Mode::HalfEven, Ts::None, Ds::Comma), "1234567"},
      {kMax, fmt(2, Mode::HalfEven, Ts::Comma), "79,228,162,514,264,337,593,543,950,335"},
      {"-7922816251426433759354395033.5", fmt(2, Mode::HalfEven, Ts::Space),
       "-7 922 816 251 426 433 759 354 395 033.5"},
      // Fraction digits are never grouped.
      {"0.1234567", fmt(10, Mode::HalfEven, Ts::Comma), "0.1234567"},
      {"1234.56789", fmt(10, Mode::HalfEven, Ts::Space, Ds::Comma), "1 234,56789"},

      // Decimal separators.
      {"1.5", fmt(2, Mode::HalfEven, Ts::None, Ds::Comma), "1,5"},
      {"-0.25", fmt(2, Mode::HalfEven, Ts::Space, Ds::Comma), "-0,25"},

      // Fraction digit limits at and beyond the decimal's scale.
      {kThird, fmt(28), kThird},
      {kThird, fmt(29), kThird},
      {kThird, fmt(27), "0.333333333333333333333333333"},
      {kTiny, fmt(kMaxDigits), kTiny},
      {kThird, fmt(kMaxDigits), kThird},
      {"-1234.5678", fmt(kMaxDigits, Mode::Down, Ts::Comma, Ds::Comma), "-1,234,5678"},
      {kMax, fmt(kMaxDigits), kMax},
      {"-0.5", fmt(kMaxDigits, Mode::Floor), "-0.5"},
      {"-0", fmt(kMaxDigits), "-0"},
      {"7.9228162514264337593543950335", fmt(kMaxDigits), "7.9228162514264337593543950335"},
  };
  for (const Case& c : cases) {
    // The trace carries the value and the whole format, since one EXPECT_EQ checks every case.
    SCOPED_TRACE(std::string(c.value) + " " + show(c.format));
    EXPECT_EQ(format_decimal(dec(c.value), c.format), c.text);
  }
}

// Runs each value through all seven rounding modes at a fixed digit count, with one expected text
// per mode.
TEST(FormatDecimal, EveryRoundingMode) {
  struct Case {
    const char* value;
    std::uint32_t digits;
    // halfEven, halfUp, halfDown, down, up, floor, ceiling
    const char* texts[7];
  };
  // Worked rows: -0.005 to two digits is an exact half, so HalfEven, HalfDown, Down and Ceiling
  // give "0" without a sign, while HalfUp, Up and Floor reach -0.01. In
  // 2.5000000000000000000000000001 the first discarded digit is 5 but the rest is not zero, so
  // every half mode rounds up. 9.995 to two digits under HalfEven rounds up past the odd 9 and
  // carries to "10", while HalfDown stays at "9.99".
  const Case cases[] = {
      {"2.5", 0, {"2", "3", "2", "2", "3", "2", "3"}},
      {"-2.5", 0, {"-2", "-3", "-2", "-2", "-3", "-3", "-2"}},
      {"3.5", 0, {"4", "4", "3", "3", "4", "3", "4"}},
      {"-3.5", 0, {"-4", "-4", "-3", "-3", "-4", "-4", "-3"}},
      {"0.125", 2, {"0.12", "0.13", "0.12", "0.12", "0.13", "0.12", "0.13"}},
      {"-0.005", 2, {"0", "-0.01", "0", "0", "-0.01", "-0.01", "0"}},
      {"0.005", 2, {"0", "0.01", "0", "0", "0.01", "0", "0.01"}},
      // Above and below the half, also when the first discarded digit alone
      // would suggest an exact half.
      {"2.51", 0, {"3", "3", "3", "2", "3", "2", "3"}},
      {"2.49", 0, {"2", "2", "2", "2", "3", "2", "3"}},
      {"-2.51", 0, {"-3", "-3", "-3", "-2", "-3", "-3", "-2"}},
      {"2.5000000000000000000000000001", 0, {"3", "3", "3", "2", "3", "2", "3"}},
      {"-0.0050000000000000000000000001", 2, {"-0.01", "-0.01", "-0.01", "0", "-0.01", "-0.01", "0"}},
      {"2.4999999999999999999999999999", 0, {"2", "2", "2", "2", "3", "2", "3"}},
      // Tiny values round to a positive zero unless pushed away from it.
      {"0.0000001", 2, {"0", "0", "0", "0", "0.01", "0", "0.01"}},
      {"-0.0000001", 2, {"0", "0", "0", "0", "-0.01", "-0.01", "0"}},
      {"-0.001", 2, {"0", "0", "0", "0", "-0.01", "-0.01", "0"}},
      // Discarded zeros are no reason to move.
      {"1.500", 1, {"1.5", "1.5", "1.5", "1.5", "1.5", "1.5", "1.5"}},
      {"-7.000", 0, {"-7", "-7", "-7", "-7", "-7", "-7", "-7"}},
      // A carry through every kept digit.
      {"9.995", 2, {"10", "10", "9.99", "9.99", "10", "9.99", "10"}},
      {"-999.9999", 3, {"-1000", "-1000", "-1000", "-999.999", "-1000", "-1000", "-999.999"}},
      // The largest coefficient, cut by one digit.
      {"7922816251426433759354395033.5",
       0,
       {"7922816251426433759354395034", "7922816251426433759354395034", "7922816251426433759354395033",
        "7922816251426433759354395033", "7922816251426433759354395034", "7922816251426433759354395033",
        "7922816251426433759354395034"}},
      // Zeros keep their sign in every mode.
      {"-0.000", 2, {"-0", "-0", "-0", "-0", "-0", "-0", "-0"}},
      {"0.000", 1, {"0", "0", "0", "0", "0", "0", "0"}},
  };
  // Its order matches the columns of texts: texts[i] is the expectation for modes[i].
  const Mode modes[] = {Mode::HalfEven, Mode::HalfUp, Mode::HalfDown, Mode::Down, Mode::Up, Mode::Floor, Mode::Ceiling};
  for (const Case& c : cases) {
    for (int i = 0; i < 7; ++i) {
      // Each pair of value and mode gets its own trace, so a failure names the mode.
      SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.digits) + " digits " + mode_name(modes[i]));
      EXPECT_EQ(format_decimal(dec(c.value), fmt(c.digits, modes[i])), c.texts[i]);
    }
  }
}

// ---------------------------------------------------------------------------
// format_value

TEST(FormatValue, NumbersPercentagesAndUnits) {
  // CurrencyUnit values convert to Unit, as do the weight and distance enumerators passed straight
  // to quantity below.
  const Unit usd = CurrencyUnit::Dollar;
  const Unit eur = CurrencyUnit::Euro;
  const Unit gbp = CurrencyUnit::PoundSterling;
  const Unit jpy = CurrencyUnit::Yen;
  // Two digits, HalfEven, comma grouping and a period as the decimal point.
  const NotebookResultFormat comma = fmt(2, Mode::HalfEven, Ts::Comma);
  struct Case {
    EvaluationValue value;
    NotebookResultFormat format;
    const char* text;
  };
  // Percentages are scaled before rounding: 0.12345 becomes 12.345, which HalfEven cuts to 12.34
  // after the even 4 and HalfUp raises to 12.35; 0.125 becomes 12.5 and rounds to 12 at zero
  // digits. A percentage never shows a negative zero, unlike a number. Dollar, pound and yen
  // symbols go in front of the sign, as in "$-5"; the euro follows after a space, and weight and
  // distance symbols follow with no space.
  const Case cases[] = {
      {EvaluationValue::number(dec("1234.5")), comma, "1,234.5"},
      {EvaluationValue::number(dec("-0")), fmt(), "-0"},

      // Percentages are multiplied by 100 before they are rounded.
      {EvaluationValue::percentage(dec("0.05")), fmt(), "5%"},
      {EvaluationValue::percentage(dec("-0.05")), fmt(), "-5%"},
      {EvaluationValue::percentage(dec("0.12345")), fmt(), "12.34%"},
      {EvaluationValue::percentage(dec("0.12345")), fmt(2, Mode::HalfUp), "12.35%"},
      {EvaluationValue::percentage(dec("0.125")), fmt(0), "12%"},
      {EvaluationValue::percentage(dec("0.125")), fmt(0, Mode::Ceiling), "13%"},
      {EvaluationValue::percentage(dec("12.345")), comma, "1,234.5%"},
      {EvaluationValue::percentage(dec("0.5")), fmt(2, Mode::HalfEven, Ts::None, Ds::Comma), "50%"},
      {EvaluationValue::percentage(dec("0.001234")), fmt(2, Mode::HalfEven, Ts::None, Ds::Comma), "0,12%"},
      {EvaluationValue::percentage(dec(kTiny)), fmt(kMaxDigits), "0.00000000000000000000000001%"},
      {EvaluationValue::percentage(dec(kThird)), fmt(40), "33.33333333333333333333333333%"},
      // A zero percentage of either sign, also once a tiny one rounds away.
      {EvaluationValue::percentage(dec("0")), fmt(), "0%"},
      {EvaluationValue::percentage(dec("-0")), fmt(), "0%"},
      {EvaluationValue::percentage(dec("-0.000")), fmt(kMaxDigits), "0%"},
      {EvaluationValue::percentage(dec("-0.00001")), fmt(), "0%"},
      // The largest percentage whose hundredfold fits.
      {EvaluationValue::percentage(dec("792281625142643375935439503.35")), fmt(), "79228162514264337593543950335%"},
      {EvaluationValue::percentage(dec("-792281625142643375935439503.35")), comma,
       "-79,228,162,514,264,337,593,543,950,335%"},

      // Every unit's placement.
      {EvaluationValue::quantity(dec("-5"), usd), fmt(), "$-5"},
      {EvaluationValue::quantity(dec("-5"), eur), fmt(), "-5 €"},
      {EvaluationValue::quantity(dec("2.5"), WeightUnit::Kilogram), fmt(), "2.5kg"},
      {EvaluationValue::quantity(dec("-0"), usd), fmt(), "$-0"},
      {EvaluationValue::quantity(dec("-0"), eur), fmt(), "-0 €"},
      {EvaluationValue::quantity(dec("-0"), WeightUnit::Kilogram), fmt(), "-0kg"},
      {EvaluationValue::quantity(dec("1234.5"), eur), comma, "1,234.5 €"},
      {EvaluationValue::quantity(dec("1234.5"), gbp), comma, "£1,234.5"},
      {EvaluationValue::quantity(dec("100"), jpy), fmt(), "¥100"},
      {EvaluationValue::quantity(dec("-3"), DistanceUnit::Mile), fmt(), "-3mi"},
      {EvaluationValue::quantity(dec("500"), WeightUnit::Gram), fmt(), "500g"},
      {EvaluationValue::quantity(dec("-1234.567"), usd), comma, "$-1,234.57"},
      {EvaluationValue::quantity(dec("-1234.567"), eur), comma, "-1,234.57 €"},
      {EvaluationValue::quantity(dec("-1234.567"), gbp), comma, "£-1,234.57"},
      {EvaluationValue::quantity(dec("-1234.567"), jpy), comma, "¥-1,234.57"},
      {EvaluationValue::quantity(dec("-1234.567"), WeightUnit::Kilogram), comma, "-1,234.57kg"},
      {EvaluationValue::quantity(dec("-1234.567"), WeightUnit::Gram), comma, "-1,234.57g"},
      {EvaluationValue::quantity(dec("-1234.567"), WeightUnit::Pound), comma, "-1,234.57lb"},
      {EvaluationValue::quantity(dec("-1234.567"), DistanceUnit::Kilometer), comma, "-1,234.57km"},
      {EvaluationValue::quantity(dec("-1234.567"), DistanceUnit::Meter), comma, "-1,234.57m"},
      {EvaluationValue::quantity(dec("-1234.567"), DistanceUnit::Mile), comma, "-1,234.57mi"},
      {EvaluationValue::quantity(dec("0.125"), usd), fmt(2, Mode::Up, Ts::Space, Ds::Comma), "$0,13"},
      {EvaluationValue::quantity(dec("1234.5"), eur), fmt(2, Mode::HalfEven, Ts::Space, Ds::Comma), "1 234,5 €"},
  };
  for (const Case& c : cases) {
    // The trace names the stored decimal and the format.
    SCOPED_TRACE(c.value.decimal().to_string() + " " + show(c.format));
    EXPECT_EQ(text_of(format_value(c.value, c.format)), c.text);
  }
}

TEST(FormatValue, PercentageWhoseHundredfoldLeavesTheRangeHasNoText) {
  const char* fractions[] = {kMax, "-79228162514264337593543950335", "792281625142643375935439503.36",
                             "-792281625142643375935439503.36", "1000000000000000000000000000"};
  for (const char* fraction : fractions) {
    SCOPED_TRACE(fraction);
    EXPECT_EQ(format_value(EvaluationValue::percentage(dec(fraction)), fmt()), std::nullopt);
    // Both the default format and one that drops every fraction digit give nullopt, so the missing
    // text does not depend on how the result would be rounded or grouped.
    EXPECT_EQ(format_value(EvaluationValue::percentage(dec(fraction)), fmt(0, Mode::Down, Ts::Comma)), std::nullopt);
  }
  // The same magnitudes as numbers and quantities are written as usual.
  EXPECT_EQ(text_of(format_value(EvaluationValue::number(dec(kMax)), fmt())), kMax);
  EXPECT_EQ(text_of(format_value(EvaluationValue::quantity(dec(kMax), CurrencyUnit::Dollar), fmt())),
            std::string("$") + kMax);
}

// ---------------------------------------------------------------------------
// Reading the format from JSON

// A JSON text of a case, read as the command reads its arguments.
json::Document parsed(std::string_view text) {
  // EXPECT_TRUE records a bad literal without stopping the test, and the fallback of parsing
  // "null" still gives the caller a root, so such a case fails on a mismatch instead of
  // dereferencing an empty optional.
  std::optional<json::Document> document = json::Document::parse(text);
  EXPECT_TRUE(document) << "not JSON: " << text;
  return document ? std::move(*document) : *json::Document::parse("null");
}

// A format is either an object keyed by field name or an array of up to four fields in this order:
// digits, rounding mode, thousand separator, decimal separator. Absent fields take fmt()'s
// defaults. An enumeration is either its name as a string or an object whose single key is that
// name with null as its value, also inside an array. Extra keys such as smartCopyAsDefault are
// skipped.
TEST(ResultFormatFromJson, AcceptedForms) {
  struct Case {
    const char* json;
    NotebookResultFormat format;
  };
  const Case cases[] = {
      {R"({})", fmt()},
      {R"([])", fmt()},
      {R"([4])", fmt(4)},
      {R"([3, "floor"])", fmt(3, Mode::Floor)},
      {R"([3, "floor", "comma"])", fmt(3, Mode::Floor, Ts::Comma)},
      {R"([0, "up", "space", "comma"])", fmt(0, Mode::Up, Ts::Space, Ds::Comma)},
      {R"([7, {"halfDown": null}, {"comma": null}, {"comma": null}])", fmt(7, Mode::HalfDown, Ts::Comma, Ds::Comma)},
      {R"({"maximumFractionDigits": 3, "smartCopyAsDefault": true})", fmt(3)},
      {R"({"maximumFractionDigits": 0})", fmt(0)},
      {R"({"maximumFractionDigits": 4294967295})", fmt(kMaxDigits)},
      {R"({"thousandSeparator": "comma", "roundingMode": "halfDown", "maximumFractionDigits": 7,
           "decimalSeparator": "comma"})",
       fmt(7, Mode::HalfDown, Ts::Comma, Ds::Comma)},
      // Unknown keys are skipped without their values being looked at, and
      // keys are case-sensitive.
      {R"({"MaximumFractionDigits": 5, "roundingmode": "bogus", "ThousandSeparator": 1})", fmt()},
      {R"({"": null, "zzz": [1, {"a": 2.5}], "decimalSeparator": "comma"})",
       fmt(2, Mode::HalfEven, Ts::None, Ds::Comma)},
      // Every enumeration name, as a string and as a one-key object.
      {R"({"roundingMode": "halfEven"})", fmt(2, Mode::HalfEven)},
      {R"({"roundingMode": "halfUp"})", fmt(2, Mode::HalfUp)},
      {R"({"roundingMode": "halfDown"})", fmt(2, Mode::HalfDown)},
      {R"({"roundingMode": "down"})", fmt(2, Mode::Down)},
      {R"({"roundingMode": "up"})", fmt(2, Mode::Up)},
      {R"({"roundingMode": "floor"})", fmt(2, Mode::Floor)},
      {R"({"roundingMode": "ceiling"})", fmt(2, Mode::Ceiling)},
      {R"({"roundingMode": {"ceiling": null}})", fmt(2, Mode::Ceiling)},
      {R"({"thousandSeparator": "none"})", fmt()},
      {R"({"thousandSeparator": "comma"})", fmt(2, Mode::HalfEven, Ts::Comma)},
      {R"({"thousandSeparator": "space"})", fmt(2, Mode::HalfEven, Ts::Space)},
      {R"({"thousandSeparator": {"space": null}})", fmt(2, Mode::HalfEven, Ts::Space)},
      {R"({"decimalSeparator": "period"})", fmt()},
      {R"({"decimalSeparator": "comma"})", fmt(2, Mode::HalfEven, Ts::None, Ds::Comma)},
      {R"({"decimalSeparator": {"comma": null}})", fmt(2, Mode::HalfEven, Ts::None, Ds::Comma)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Both sides pass through show, so a read that fails prints its error text next to the
    // expected format.
    EXPECT_EQ(show(result_format_from_json(parsed(c.json).root())), show(c.format));
  }
}

// Object keys are checked in ascending byte order and the first failure wins: in
// {"thousandSeparator": 1, "maximumFractionDigits": -1}, "m" sorts before "t", so the u32 error is
// reported. Arrays are checked element by element, and the length error comes only after four
// valid elements, which is why [2, "comma", "none", "period", 1] reports the rounding mode instead
// of the length.
TEST(ResultFormatFromJson, ErrorTexts) {
  const std::string rounding_names = "one of `halfEven`, `halfUp`, `halfDown`, `down`, `up`, `floor`, `ceiling`";
  const std::string thousand_names = "one of `none`, `comma`, `space`";
  const std::string decimal_names = "`period` or `comma`";
  // Appended only when the whole value is neither an object nor an array; errors inside a field
  // name that field's expected type instead.
  const std::string whole = ", expected struct NotebookResultFormat";
  struct Case {
    const char* json;
    std::string error;
  };
  // For u32 fields the error kind follows the JSON kind: an integer out of range is an invalid
  // value, while a float, even 2.0, is an invalid type, and 1e2 is described as 100.0. Values
  // quoted in a message are escaped, as in "a\\\"b", but unknown variant names are written raw
  // between backticks, including a newline.
  const Case cases[] = {
      // The whole value of a wrong kind.
      {R"(true)", "invalid type: boolean `true`" + whole},
      {R"(false)", "invalid type: boolean `false`" + whole},
      {R"(5)", "invalid type: integer `5`" + whole},
      {R"(-5)", "invalid type: integer `-5`" + whole},
      {R"(2.5)", "invalid type: floating point `2.5`" + whole},
      {R"("x")", "invalid type: string \"x\"" + whole},
      {R"("")", "invalid type: string \"\"" + whole},

      // Arrays: the length counts every element once the first four are read.
      {R"([2, "halfEven", "none", "period", 1])", "invalid length 5, expected fewer elements in array"},
      {R"([2, "halfEven", "none", "period", {}, [], null])", "invalid length 7, expected fewer elements in array"},
      {R"([2, "comma", "none", "period", 1])", "unknown variant `comma`, expected " + rounding_names},
      {R"([1, 2, 3, 4, 5])", "invalid type: integer `2`, expected string or map"},
      {R"([2, "up", "none", "x", 1])", "unknown variant `x`, expected " + decimal_names},
      {R"(["x", "comma"])", "invalid type: string \"x\", expected u32"},
      {R"([null])", "invalid type: null, expected u32"},
      {R"([2.0])", "invalid type: floating point `2.0`, expected u32"},
      {R"([2, null])", "invalid type: null, expected string or map"},
      {R"([2, "up", "bogus", "x"])", "unknown variant `bogus`, expected " + thousand_names},
      {R"([2, "up", "none", "space"])", "unknown variant `space`, expected " + decimal_names},

      // Object keys are examined in ascending byte order.
      {R"({"roundingMode": "comma"})", "unknown variant `comma`, expected " + rounding_names},
      {R"({"roundingMode": "comma", "decimalSeparator": "space"})",
       "unknown variant `space`, expected " + decimal_names},
      {R"({"thousandSeparator": 1, "maximumFractionDigits": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"thousandSeparator": 1, "roundingMode": 2})", "invalid type: integer `2`, expected string or map"},
      {R"({"roundingMode": 2, "maximumFractionDigits": "x"})", "invalid type: string \"x\", expected u32"},
      {R"({"maximumFractionDigits": "y", "decimalSeparator": "x"})", "unknown variant `x`, expected " + decimal_names},
      {R"({"thousandSeparator": "period", "maximumFractionDigits": 3})",
       "unknown variant `period`, expected " + thousand_names},

      // maximumFractionDigits: integers out of range.
      {R"({"maximumFractionDigits": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"maximumFractionDigits": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"maximumFractionDigits": 18446744073709551615})",
       "invalid value: integer `18446744073709551615`, expected u32"},
      {R"({"maximumFractionDigits": -9223372036854775808})",
       "invalid value: integer `-9223372036854775808`, expected u32"},
      {R"({"maximumFractionDigits": 18446744073709551616})",
       "invalid value: integer `18446744073709551616`, expected u32"},
      // ... and every other kind of value.
      {R"({"maximumFractionDigits": 2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"maximumFractionDigits": 1e2})", "invalid type: floating point `100.0`, expected u32"},
      {R"({"maximumFractionDigits": 0.5})", "invalid type: floating point `0.5`, expected u32"},
      {R"({"maximumFractionDigits": null})", "invalid type: null, expected u32"},
      {R"({"maximumFractionDigits": true})", "invalid type: boolean `true`, expected u32"},
      {R"({"maximumFractionDigits": "2"})", "invalid type: string \"2\", expected u32"},
      {R"({"maximumFractionDigits": "a\"b"})", "invalid type: string \"a\\\"b\", expected u32"},
      {R"({"maximumFractionDigits": [2]})", "invalid type: sequence, expected u32"},
      {R"({"maximumFractionDigits": {}})", "invalid type: map, expected u32"},

      // Enumerations: unknown names, written as they stand.
      {R"({"roundingMode": "HalfEven"})", "unknown variant `HalfEven`, expected " + rounding_names},
      {R"({"roundingMode": ""})", "unknown variant ``, expected " + rounding_names},
      {R"({"roundingMode": "a\"b\nc"})", "unknown variant `a\"b\nc`, expected " + rounding_names},
      {R"({"roundingMode": {"space": null}})", "unknown variant `space`, expected " + rounding_names},
      {R"({"roundingMode": {"bogus": 1}})", "unknown variant `bogus`, expected " + rounding_names},
      {R"({"thousandSeparator": "Comma"})", "unknown variant `Comma`, expected " + thousand_names},
      {R"({"thousandSeparator": {"period": null}})", "unknown variant `period`, expected " + thousand_names},
      {R"({"decimalSeparator": "none"})", "unknown variant `none`, expected " + decimal_names},
      {R"({"decimalSeparator": {"space": null}})", "unknown variant `space`, expected " + decimal_names},
      // ... values that are neither string nor map ...
      {R"({"roundingMode": null})", "invalid type: null, expected string or map"},
      {R"({"roundingMode": true})", "invalid type: boolean `true`, expected string or map"},
      {R"({"roundingMode": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"roundingMode": 1.5})", "invalid type: floating point `1.5`, expected string or map"},
      {R"({"roundingMode": ["up"]})", "invalid type: sequence, expected string or map"},
      {R"({"thousandSeparator": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"thousandSeparator": null})", "invalid type: null, expected string or map"},
      {R"({"thousandSeparator": []})", "invalid type: sequence, expected string or map"},
      {R"({"decimalSeparator": false})", "invalid type: boolean `false`, expected string or map"},
      {R"({"decimalSeparator": -2})", "invalid type: integer `-2`, expected string or map"},
      // ... maps without exactly one key ...
      {R"({"roundingMode": {}})", "invalid value: map, expected map with a single key"},
      {R"({"roundingMode": {"up": null, "down": null}})", "invalid value: map, expected map with a single key"},
      {R"({"thousandSeparator": {}})", "invalid value: map, expected map with a single key"},
      {R"({"decimalSeparator": {"comma": null, "period": null}})",
       "invalid value: map, expected map with a single key"},
      // ... and a good name whose value is not null.
      {R"({"thousandSeparator": {"space": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"roundingMode": {"up": "x"}})", "invalid type: string \"x\", expected unit"},
      {R"({"roundingMode": {"up": false}})", "invalid type: boolean `false`, expected unit"},
      {R"({"roundingMode": {"up": 0.5}})", "invalid type: floating point `0.5`, expected unit"},
      {R"({"roundingMode": {"up": []}})", "invalid type: sequence, expected unit"},
      {R"({"decimalSeparator": {"comma": {}}})", "invalid type: map, expected unit"},
  };
  for (const Case& c : cases) {
    // Each case's arguments name the failure in the trace.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(show(result_format_from_json(parsed(c.json).root())), "error: " + c.error);
  }
}

// Reads only the resultFormat key of the arguments object: absent or null gives no format, and
// keys are case-sensitive, so near spellings are ignored. Other keys are not checked, even with
// unexpected values such as "document": 1. Any other value is read as a format, and its error
// texts pass through unchanged.
TEST(OptionalResultFormatFromArg, AbsentNullOrRead) {
  struct Case {
    const char* arguments;
    std::string read;  // "none", a format, or "error: " and the text
  };
  const Case cases[] = {
      {R"({})", "none"},
      {R"({"document": "1"})", "none"},
      {R"({"resultFormat": null})", "none"},
      {R"({"resultformat": 5, "ResultFormat": 5})", "none"},
      {R"({"resultFormat": {}})", show(fmt())},
      {R"({"resultFormat": []})", show(fmt())},
      {R"({"resultFormat": [5]})", show(fmt(5))},
      {R"({"document": 1, "resultFormat": {"roundingMode": "up"}})", show(fmt(2, Mode::Up))},
      {R"({"resultFormat": 5})", "error: invalid type: integer `5`, expected struct NotebookResultFormat"},
      {R"({"resultFormat": false})", "error: invalid type: boolean `false`, expected struct NotebookResultFormat"},
      {R"({"resultFormat": {"maximumFractionDigits": -1}})", "error: invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto read = optional_result_format_from_arg(parsed(c.arguments).root());
    // Folds the three outcomes into one string: the error text with its prefix, "none" for no
    // format, or the shown format.
    const std::string text = !read ? "error: " + read.error() : *read ? show(**read) : "none";
    EXPECT_EQ(text, c.read);
  }
}

// ---------------------------------------------------------------------------
// Describing JSON values in error texts

TEST(DescribeJsonValue, EveryKind) {
  struct Case {
    const char* json;
    const char* description;
  };
  const Case cases[] = {
      {R"(null)", "null"},
      {R"(true)", "boolean `true`"},
      {R"(false)", "boolean `false`"},
      {R"(0)", "integer `0`"},
      {R"(-1)", "integer `-1`"},
      {R"(9007199254740993)", "integer `9007199254740993`"},
      {R"(18446744073709551615)", "integer `18446744073709551615`"},
      {R"(-9223372036854775808)", "integer `-9223372036854775808`"},
      // An integer is described by its digits as written, however many.
      {R"(18446744073709551616)", "integer `18446744073709551616`"},
      {R"(-9223372036854775809)", "integer `-9223372036854775809`"},
      {R"(123456789012345678901234567890123456789)", "integer `123456789012345678901234567890123456789`"},
      // ... but for the sign of "-0", which is the integer zero.
      {R"(-0)", "integer `0`"},
      // Doubles: shortest round-trip digits, plain notation, ".0" when integral.
      {R"(2.0)", "floating point `2.0`"},
      {R"(-2.0)", "floating point `-2.0`"},
      {R"(0.0)", "floating point `0.0`"},
      {R"(-0.0)", "floating point `-0.0`"},
      {R"(0.5)", "floating point `0.5`"},
      {R"(0.1)", "floating point `0.1`"},
      {R"(0.30000000000000004)", "floating point `0.30000000000000004`"},
      {R"(123456789.125)", "floating point `123456789.125`"},
      {R"(-2.5)", "floating point `-2.5`"},
      {R"(1e2)", "floating point `100.0`"},
      {R"(1e20)", "floating point `100000000000000000000.0`"},
      {R"(1e21)", "floating point `1000000000000000000000.0`"},
      {R"(1E21)", "floating point `1000000000000000000000.0`"},
      {R"(1.5e-10)", "floating point `0.00000000015`"},
      {R"(1e-7)", "floating point `0.0000001`"},
      {R"(9007199254740993.0)", "floating point `9007199254740992.0`"},
      // Strings: quotes, backslashes and control characters escaped.
      {R"("")", "string \"\""},
      {R"("a")", "string \"a\""},
      {R"("it's /ok/")", "string \"it's /ok/\""},
      {R"("\"")", "string \"\\\"\""},
      {R"("\\")", "string \"\\\\\""},
      {R"("a\"b\\c\nd")", "string \"a\\\"b\\\\c\\nd\""},
      {R"("\n\r\t")", "string \"\\n\\r\\t\""},
      {R"("\u0000")", "string \"\\0\""},
      {R"("\u0001")", "string \"\\u{1}\""},
      {R"("\b\f")", "string \"\\u{8}\\u{c}\""},
      {R"("\u001b[0m")", "string \"\\u{1b}[0m\""},
      {R"("\u001f")", "string \"\\u{1f}\""},
      {R"("\u007f")", "string \"\\u{7f}\""},
      {R"(" ~")", "string \" ~\""},
      {R"("é€😀")", "string \"é€😀\""},
      {R"("\u00e9\u20ac\ud83d\ude00")", "string \"é€😀\""},
      {R"("\u0085")", "string \"\xC2\x85\""},  // only C0 controls and DEL are escaped
      // Containers are named by kind only.
      {R"([])", "sequence"},
      {R"([1, "a"])", "sequence"},
      {R"({})", "map"},
      {R"({"a": 1})", "map"},
  };
  for (const Case& c : cases) {
    // The JSON text of the case names the failure in the trace.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(describe_json_value(parsed(c.json).root()), c.description);
  }
}

// Doubles never switch to exponent notation, however far the magnitude reaches: the largest finite
// double prints as its 17 significant digits followed by 292 zeros. Only the shortest round-trip
// digits are kept, padded with zeros up to the point.
TEST(DescribeJsonValue, ExtremeDoublesStayPlain) {
  // 17976931348623157 followed by 292 zeros: 309 integer digits.
  EXPECT_EQ(describe_json_value(parsed("1.7976931348623157e308").root()),
            "floating point `17976931348623157" + std::string(292, '0') + ".0`");
  // Only the single significant digit survives, followed by 300 zeros and ".0".
  EXPECT_EQ(describe_json_value(parsed("-1e300").root()), "floating point `-1" + std::string(300, '0') + ".0`");
  // The smallest subnormal: 323 zeros after the point, then its one digit.
  EXPECT_EQ(describe_json_value(parsed("5e-324").root()), "floating point `0." + std::string(323, '0') + "5`");
  // The smallest normal double keeps its 17 significant digits after 307 zeros.
  EXPECT_EQ(describe_json_value(parsed("2.2250738585072014e-308").root()),
            "floating point `0." + std::string(307, '0') + "22250738585072014`");
}

}  // namespace
}  // namespace notebook

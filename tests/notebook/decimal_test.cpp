/*
 * Tests Decimal, a signed coefficient of at most 2^96 - 1 with a scale from 0 to 28. It covers
 * parsing, construction, text forms, sign, ordering, the four operations and their rounding,
 * round_to under every RoundingMode, and conversion to and from binary64. Inputs come through dec,
 * whose leading "-" negates the value because parse takes no sign. Rows compare exact_text when
 * scale and the sign of zero matter, and the normalized value_text when only the value does; both
 * print "none" for an empty optional.
 */
#include "notebook/decimal.h"
#include "decimal_literals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace notebook {
namespace {

using testing::dec;
using testing::exact_text;
using testing::value_text;

// Label for traces. The "?" return covers a value outside the enum.
const char* mode_name(RoundingMode mode) {
  switch (mode) {
    case RoundingMode::HalfEven:
      return "HalfEven";
    case RoundingMode::HalfUp:
      return "HalfUp";
    case RoundingMode::HalfDown:
      return "HalfDown";
    case RoundingMode::Down:
      return "Down";
    case RoundingMode::Up:
      return "Up";
    case RoundingMode::Floor:
      return "Floor";
    case RoundingMode::Ceiling:
      return "Ceiling";
  }
  return "?";
}

// Its digits are those of max_coefficient, as the from_parts row at scale 28 shows.
constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1

// ---------------------------------------------------------------------------
// Construction and text

TEST(DecimalParse, ValidTextKeepsDigitsAndScale) {
  struct Case {
    std::string_view text;
    std::string_view expected;  // to_string: scale and trailing zeros visible
  };
  // Parse keeps the text's scale and trailing zeros and rounds away fraction digits that do not
  // fit. Where the rounding carry would push the coefficient past 2^96 - 1, one more fraction
  // digit is dropped. For example, 9.99999999999999999999999999999 rounded at 28 digits gives a
  // coefficient of 10^29, which is too big, so it is rounded at 27 to
  // 10.000000000000000000000000000. Likewise, ...033.59 cannot become ...033.6, so it rounds to
  // the integer ...034.
  const Case cases[] = {
      {"0", "0"},
      {"5", "5"},
      {"5.50", "5.50"},
      {".5", "0.5"},
      {"5.", "5"},
      {"0.00", "0.00"},
      {"007.50", "7.50"},
      {"000000000000000000000000000000000079228162514264337593543950335", kMax},  // leading zeros are free
      {"79228162514264337593543950335", kMax},
      {"79228162514264337593543950335.", kMax},
      {"79228162514264337593543950335.4", kMax},
      {"79228162514264337593543950335.49999", kMax},
      {"79228162514264337593543950334.5", kMax},
      {"79228162514264337593543950334.49", "79228162514264337593543950334"},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
      // Beyond 28 fraction digits only the 29th digit decides, half up.
      {"0.123456789012345678901234567849", "0.1234567890123456789012345678"},
      {"0.123456789012345678901234567850", "0.1234567890123456789012345679"},
      {"0.00000000000000000000000000014999", "0.0000000000000000000000000001"},
      {"0.00000000000000000000000000015000", "0.0000000000000000000000000002"},
      {"0.00000000000000000000000000005", "0.0000000000000000000000000001"},
      {"0.00000000000000000000000000004999", "0.0000000000000000000000000000"},
      {"0.99999999999999999999999999995", "1.0000000000000000000000000000"},
      // A wide integer part leaves room for fewer fraction digits.
      {"1.23456789012345678901234567890123", "1.2345678901234567890123456789"},
      {"9.99999999999999999999999999999", "10.000000000000000000000000000"},
      {"7922816251426433759354395033.5", "7922816251426433759354395033.5"},
      {"7922816251426433759354395033.4", "7922816251426433759354395033.4"},
      {"7922816251426433759354395033.54", "7922816251426433759354395033.5"},
      {"7922816251426433759354395033.49", "7922816251426433759354395033.5"},
      // The carry would pass the maximum: one fraction digit fewer.
      {"7922816251426433759354395033.59", "7922816251426433759354395034"},
      {"792281625142643375935439503.359", "792281625142643375935439503.4"},
  };
  // Every accepted text is non-negative, because parse takes no sign.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Decimal> parsed = Decimal::parse(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->to_string(), c.expected);
    EXPECT_FALSE(parsed->is_negative());
  }
}

// 5.50 is kept as coefficient 550 with scale 2. A trailing dot adds no scale, and a leading dot
// counts the digit after it.
TEST(DecimalParse, KeepsCoefficientAndScaleOfTheText) {
  const Decimal value = dec("5.50");
  EXPECT_EQ(value.coefficient(), 550u);
  EXPECT_EQ(value.scale(), 2u);
  EXPECT_EQ(dec("5.").scale(), 0u);
  EXPECT_EQ(dec(".5").scale(), 1u);
}

TEST(DecimalParse, RejectsOtherTextAndIntegerPartsBeyondTheRange) {
  // Signs, exponents, spaces, commas, hex, trailing bytes and an embedded NUL are all refused. An
  // integer part above 2^96 - 1 is refused rather than rounded, and the 2^128 + 5 row must be
  // reported as too large, not read as the small value it would wrap to. kMax.5 and kMax.9 fail
  // because rounding up would carry past the maximum, unlike kMax.49999, which rounds down.
  const std::string_view cases[] = {
      "",
      ".",
      "1.2.3",
      "..5",
      "-1",
      "+1",
      "1e5",
      " 1",
      "1 ",
      "1,5",
      "5.5x",
      "0x10",
      std::string_view("1\0", 2),
      "79228162514264337593543950336",
      "100000000000000000000000000000",
      "340282366920938463463374607431768211461",  // 2^128 + 5: wraps to 5 in 128 bits
      "79228162514264337593543950335.5",
      "79228162514264337593543950335.9",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(Decimal::parse(text).has_value());
  }
}

// Length alone is no limit: 100000 leading zeros still give 5, and a long fraction is rounded to
// 28 digits. For 0.999..., the carry gives 1 followed by 28 zeros, which fits because 10^28 is
// below the maximum. A long run of nines is too large whatever follows it, and a bad byte after a
// long run is still found.
TEST(DecimalParse, VeryLongDigitStrings) {
  constexpr std::size_t n = 100000;
  EXPECT_FALSE(Decimal::parse(std::string(n, '9')).has_value());
  EXPECT_FALSE(Decimal::parse(std::string(n, '9') + ".5").has_value());
  EXPECT_FALSE(Decimal::parse(std::string(n, '1') + "x").has_value());
  EXPECT_EQ(exact_text(Decimal::parse(std::string(n, '0') + "5")), "5");
  EXPECT_EQ(exact_text(Decimal::parse("1." + std::string(n, '4'))), "1.4444444444444444444444444444");
  EXPECT_EQ(exact_text(Decimal::parse("0." + std::string(n, '9'))), "1.0000000000000000000000000000");
}

// from_parts takes the sign, coefficient and scale. It keeps a negative zero with its scale, and
// it returns empty for a coefficient above max_coefficient or a scale above 28. from_integer
// covers the whole int64 range, including the minimum, whose magnitude 2^63 is not itself an
// int64, and it gives a positive zero for 0.
TEST(DecimalConstruction, PartsAndIntegers) {
  EXPECT_EQ(Decimal{}.to_string(), "0");
  EXPECT_FALSE(Decimal{}.is_negative());

  EXPECT_EQ(exact_text(Decimal::from_parts(false, 5, 2)), "0.05");
  EXPECT_EQ(exact_text(Decimal::from_parts(true, 1, 28)), "-0.0000000000000000000000000001");
  EXPECT_EQ(exact_text(Decimal::from_parts(false, Decimal::max_coefficient, 28)), "7.9228162514264337593543950335");
  EXPECT_EQ(exact_text(Decimal::from_parts(true, 0, 3)), "-0.000");
  EXPECT_EQ(exact_text(Decimal::from_parts(false, Decimal::max_coefficient + 1, 0)), "none");
  EXPECT_EQ(exact_text(Decimal::from_parts(false, 1, 29)), "none");

  EXPECT_EQ(Decimal::from_integer(0).to_string(), "0");
  EXPECT_FALSE(Decimal::from_integer(0).is_negative());
  EXPECT_EQ(Decimal::from_integer(-42).to_string(), "-42");
  EXPECT_EQ(Decimal::from_integer(std::numeric_limits<std::int64_t>::min()).to_string(), "-9223372036854775808");
  EXPECT_EQ(Decimal::from_integer(std::numeric_limits<std::int64_t>::max()).to_string(), "9223372036854775807");
}

TEST(DecimalText, ToStringKeepsTrailingZerosAndNormalizedDropsThem) {
  // Input through dec, then its to_string text, then its normalized text.
  struct Case {
    std::string_view input;  // through dec(): "-" negates
    std::string_view text;
    std::string_view normalized;
  };
  const Case cases[] = {
      {"0", "0", "0"},
      {"-0", "-0", "0"},
      {"-0.00", "-0.00", "0"},
      {"0.05", "0.05", "0.05"},
      {"5.50", "5.50", "5.5"},
      {"-5.50", "-5.50", "-5.5"},
      {"100", "100", "100"},  // integer zeros are digits, not trailing fraction zeros
      {"100.000", "100.000", "100"},
      {"1.0000000000000000000000000000", "1.0000000000000000000000000000", "1"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001", "0.0000000000000000000000000001"},
      {"-79228162514264337593543950335", "-79228162514264337593543950335", "-79228162514264337593543950335"},
  };
  // normalized must equal the original by value, and a normalized zero must be positive with scale
  // 0, so "-0.00" becomes "0".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Decimal value = dec(c.input);
    EXPECT_EQ(value.to_string(), c.text);
    const Decimal normalized = value.normalized();
    EXPECT_EQ(normalized.to_string(), c.normalized);
    EXPECT_EQ(normalized, value);
    if (normalized.is_zero()) {
      EXPECT_FALSE(normalized.is_negative());
      EXPECT_EQ(normalized.scale(), 0u);
    }
  }
}

// negated flips the sign even of a zero, giving "-0", and abs clears it. Both keep the scale, so
// -5.50 becomes 5.50 rather than 5.5.
TEST(DecimalSign, NegatedAndAbs) {
  struct Case {
    std::string_view input;
    std::string_view negated;
    std::string_view abs;
  };
  const Case cases[] = {
      {"5", "-5", "5"},          {"-5.50", "5.50", "5.50"},
      {"0", "-0", "0"},          {"-0", "0", "0"},  // abs clears the sign of a zero too
      {"-0.00", "0.00", "0.00"}, {kMax, "-79228162514264337593543950335", kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Decimal value = dec(c.input);
    EXPECT_EQ(value.negated().to_string(), c.negated);
    EXPECT_EQ(value.abs().to_string(), c.abs);
  }
}

// ---------------------------------------------------------------------------
// Comparison

TEST(DecimalCompare, ByValueWhateverSignOfZeroAndScale) {
  struct Case {
    std::string_view left;
    std::string_view right;
    int order;  // sign of left - right
  };
  // Zeros of any sign and scale are equal, and so are equal values at different scales, such as
  // 2.0000000000000000000000000000 and 2. Raising kMax to scale 28 would give about 7.9 × 10^56,
  // far past 2^128 at about 3.4 × 10^38.
  const Case cases[] = {
      {"0", "-0", 0},
      {"0", "0.00", 0},
      {"-0.000", "0", 0},
      {"-0", "0.0000000000000000000000000000", 0},
      {"1.0", "1", 0},
      {"2.0000000000000000000000000000", "2", 0},
      {"0.1000000000000000000000000000", "0.1", 0},
      {"-1", "0", -1},
      {"-1", "-0", -1},
      {"-2", "-1", -1},
      {"-1.5", "-1.25", -1},
      {"-0.0000000000000000000000000001", "-0", -1},
      {"0.0000000000000000000000000001", "0", 1},
      {"1.0000000000000000000000000001", "1", 1},
      {"1.0000000000000000000000000001", "1.0000000000000000000000000002", -1},
      // Aligning these scales would need more than 128 bits.
      {kMax, "0.0000000000000000000000000001", 1},
      {kMax, "7.9228162514264337593543950335", 1},
      {"-79228162514264337593543950335", "-0.0000000000000000000000000001", -1},
      {"7922816251426433759354395033", "7922816251426433759354395033.5", -1},
      {"7922816251426433759354395034", "7922816251426433759354395033.5", 1},
      {"79228162514264337593543950334", kMax, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + std::string(c.right));
    const Decimal left = dec(c.left);
    const Decimal right = dec(c.right);
    const std::strong_ordering expected = c.order < 0   ? std::strong_ordering::less
                                          : c.order > 0 ? std::strong_ordering::greater
                                                        : std::strong_ordering::equal;
    // Each pair is checked in both orders, with 0 <=> c.order giving the reversed ordering, and ==
    // must agree with <=>.
    EXPECT_EQ(left <=> right, expected);
    EXPECT_EQ(right <=> left, 0 <=> c.order);
    EXPECT_EQ(left == right, c.order == 0);
  }
}

TEST(DecimalCompare, NegativeZeroIsZero) {
  EXPECT_TRUE(dec("-0").is_zero());
  EXPECT_TRUE(dec("-0.00").is_zero());
  EXPECT_FALSE(dec("0.0000000000000000000000000001").is_zero());
}

// ---------------------------------------------------------------------------
// Arithmetic

enum class Sign { Unchecked, Positive, Negative };

// Maps an operator character to Decimal's static operations. An unknown character fails the test
// and yields an empty result, which prints as "none".
std::optional<Decimal> apply(char op, const Decimal& left, const Decimal& right) {
  switch (op) {
    case '+':
      return Decimal::add(left, right);
    case '-':
      return Decimal::subtract(left, right);
    case '*':
      return Decimal::multiply(left, right);
    case '/':
      return Decimal::divide(left, right);
  }
  ADD_FAILURE() << "unknown operator " << op;
  return std::nullopt;
}

TEST(DecimalArithmetic, ResultsByValue) {
  struct Case {
    std::string_view left;
    char op;
    std::string_view right;
    std::string_view expected;  // normalized, or "none" past the range
    // Set only on rows whose result is zero; it checks is_negative, which the normalized text
    // hides.
    Sign sign = Sign::Unchecked;
  };
  // Results are exact when they fit; otherwise they are rounded half to even at the most fraction
  // digits the coefficient allows. 10 + 5 × 10^-28 needs 30 digits, so it is cut at 27 fraction
  // digits, where the dropped 5 is an exact tie and the even 0 wins; with ...15, the odd 1 rounds
  // up to 2. kMax + 0.5 is a tie whose even neighbour is 2^96, so it fails, and kMax × 0.5 =
  // ...167.5 rounds to the even ...168.
  const Case cases[] = {
      // Exact results.
      {"1.5", '+', "2.25", "3.75"},
      {"0.1", '+', "0.2", "0.3"},
      {"-5", '+', "3", "-2"},
      {"-5", '-', "-7.5", "2.5"},
      {"5.5", '-', "2.25", "3.25"},
      {"2.5", '*', "4", "10"},
      {"-2", '*', "3", "-6"},
      {"-2", '*', "-3", "6"},
      {"1.5", '*', "1.5", "2.25"},
      {"0.00000000000001", '*', "0.00000000000001", "0.0000000000000000000000000001"},
      {"10", '/', "4", "2.5"},
      {"1", '/', "8", "0.125"},
      {"-6", '/', "-3", "2"},
      {"8046.72", '/', "1609.344", "5"},
      {"1", '/', "0.0000000000000000000000000001", "10000000000000000000000000000"},
      {"1", '+', "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
      {"0.0000000000000000000000000001", '+', "0.0000000000000000000000000001", "0.0000000000000000000000000002"},
      {kMax, '*', "1", kMax},
      {kMax, '/', "-1", "-79228162514264337593543950335"},
      {kMax, '-', kMax, "0", Sign::Positive},

      // Rounded to the most fraction digits that fit.
      {"1", '/', "3", "0.3333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666667"},
      {"-1", '/', "3", "-0.3333333333333333333333333333"},
      {"1", '/', "-3", "-0.3333333333333333333333333333"},
      {"100", '/', "3", "33.333333333333333333333333333"},
      {"2", '/', "7", "0.2857142857142857142857142857"},
      {"7", '/', "0.3", "23.333333333333333333333333333"},
      {"123456789.123456789", '*', "987654321.987654321", "121932631356500531.34720316911"},
      {"1.0000000000000000000000000001", '*', "1.0000000000000000000000000001", "1.0000000000000000000000000002"},
      // Ties go to the even digit; only an exact half is a tie.
      {"10", '+', "0.0000000000000000000000000001", "10"},
      {"10", '+', "0.0000000000000000000000000005", "10"},
      {"10", '+', "0.0000000000000000000000000006", "10.000000000000000000000000001"},
      {"10", '+', "0.0000000000000000000000000015", "10.000000000000000000000000002"},
      {"-10", '-', "0.0000000000000000000000000015", "-10.000000000000000000000000002"},
      {"79228162514264337593543950334", '+', "0.5", "79228162514264337593543950334"},
      {"79228162514264337593543950334", '+', "0.5000000000000000000000000001", kMax},
      {kMax, '+', "0.4", kMax},
      {"3.0000000000000000000000000001", '*', "2.5", "7.5000000000000000000000000002"},
      {"3.0000000000000000000000000003", '*', "2.5", "7.5000000000000000000000000008"},
      {kMax, '*', "0.5", "39614081257132168796771975168"},
      {kMax, '/', "2", "39614081257132168796771975168"},
      {"79228162514264337593543950333", '/', "2", "39614081257132168796771975166"},
      {"0.0000000000000000000000000003", '/', "2", "0.0000000000000000000000000002"},
      {"0.0000000000000000000000000001", '/', "1.9999999999", "0.0000000000000000000000000001"},
      {"0.0000000000000000000000000001", '*', "0.5000000000000001", "0.0000000000000000000000000001"},
      {"-0.0000000000000000000000000001", '*', "0.6", "-0.0000000000000000000000000001"},
      // Rounding up at scale 28 would pass the coefficient limit: one digit fewer.
      {"7.9228162514264337593543950335", '*', "1.0000000000000000000000000001", "7.922816251426433759354395034"},
      {"7.9228162514264337593543950335", '/', "0.9999999999999999999999999999", "7.922816251426433759354395034"},
      // Divisors wider than 64 bits.
      {"1", '/', "3.0000000000000000000000000000", "0.3333333333333333333333333333"},
      {"2", '/', "0.0000000000000000000000000003", "6666666666666666666666666666.7"},
      {kMax, '/', kMax, "1"},
      {kMax, '/', "7.9228162514264337593543950335", "10000000000000000000000000000"},

      // Cancelling sums and zero products or quotients are positive zeros.
      {"5", '-', "5", "0", Sign::Positive},
      {"5", '+', "-5", "0", Sign::Positive},
      {"-5", '-', "-5", "0", Sign::Positive},
      {"-2.50", '+', "2.5", "0", Sign::Positive},
      {"-3", '*', "0", "0", Sign::Positive},
      {"0", '*', "-3", "0", Sign::Positive},
      {"-0", '*', "5", "0", Sign::Positive},
      {"-0", '*', "-0", "0", Sign::Positive},
      {"0", '/', "5", "0", Sign::Positive},
      {"-0", '/', "5", "0", Sign::Positive},
      {"0", '/', "-5", "0", Sign::Positive},
      // Underflow to zero: still positive, also from negative operands.
      {"0.0000000000000000000000000001", '*', "0.1", "0", Sign::Positive},
      {"-0.0000000000000000000000000001", '*', "0.1", "0", Sign::Positive},
      {"0.0000000000000000000000000001", '*', "0.5", "0", Sign::Positive},
      {"0.0000000000000000000000000001", '*', "0.4999999999999999", "0", Sign::Positive},
      {"0.0000000000000000000000000001", '/', "3", "0", Sign::Positive},
      {"-0.0000000000000000000000000001", '/', "3", "0", Sign::Positive},
      {"0.0000000000000000000000000001", '/', "-2", "0", Sign::Positive},
      {"1", '/', kMax, "0", Sign::Positive},

      // Past the range.
      {kMax, '+', "1", "none"},
      {kMax, '+', "0.5", "none"},  // a tie whose even neighbour is 2^96
      {"-79228162514264337593543950335", '-', "1", "none"},
      {kMax, '-', "-1", "none"},
      {kMax, '*', "2", "none"},
      {"-79228162514264337593543950335", '*', "1.1", "none"},
      {"12345678901234567890", '*', "98765432109876543210", "none"},
      {"10", '/', "0.0000000000000000000000000001", "none"},
      {kMax, '/', "0.5", "none"},
      {"-79228162514264337593543950335", '/', "0.9999999999999999999999999999", "none"},

      // A zero divisor is left to the caller.
      {"1", '/', "0", "none"},
      {"1", '/', "-0", "none"},
      {"0", '/', "0.00", "none"},
  };
  // value_text normalizes, so the expected texts omit trailing zeros. Rounding to even applies
  // near zero too: 10^-28 × 0.5 is a tie that goes to 0, and the resulting zero is positive even
  // from a negative operand, while -10^-28 × 0.6 stays -10^-28.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " " + c.op + " " + std::string(c.right));
    const std::optional<Decimal> result = apply(c.op, dec(c.left), dec(c.right));
    EXPECT_EQ(value_text(result), c.expected);
    if (result && c.sign != Sign::Unchecked) {
      EXPECT_TRUE(result->is_zero());
      EXPECT_EQ(result->is_negative(), c.sign == Sign::Negative);
    }
  }
}

// With one zero operand, the other operand comes back with its own scale and sign, negated when it
// is subtracted from zero: 0 - 5.50 is -5.50, and 0.00 - -5 is 5. When both operands are zero, the
// right one is returned as written without negation, so 0 - -0 is -0. Rows compare exact_text to
// see this.
TEST(DecimalArithmetic, ZeroOperandReturnsTheOtherOperandUnchanged) {
  struct Case {
    std::string_view left;
    char op;
    std::string_view right;
    std::string_view expected;  // to_string: sign and scale included
  };
  const Case cases[] = {
      {"5.50", '+', "0", "5.50"},
      {"5.50", '+', "-0.000", "5.50"},
      {"5", '-', "0.00", "5"},
      {"-5.50", '-', "-0", "-5.50"},
      {"0", '+', "5.50", "5.50"},
      {"-0.000", '+', "-5.50", "-5.50"},
      {"0", '-', "5.50", "-5.50"},
      {"0.00", '-', "-5", "5"},
      {"0", '+', "0.0000000000000000000000000001", "0.0000000000000000000000000001"},
      // Both zero: the left zero yields the right one, a zero not flipped.
      {"0", '+', "-0", "-0"},
      {"-0", '+', "0", "0"},
      {"0.00", '+', "-0", "-0"},
      {"-0", '+', "0.00", "0.00"},
      {"-0", '+', "-0", "-0"},
      {"0", '-', "-0", "-0"},
      {"-0", '-', "0", "0"},
      {"0", '-', "0.0", "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " " + c.op + " " + std::string(c.right));
    EXPECT_EQ(exact_text(apply(c.op, dec(c.left), dec(c.right))), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Rounding to fraction digits

TEST(DecimalRoundTo, EveryModeOnTiesAndNonTies) {
  using enum RoundingMode;
  struct Case {
    std::string_view value;
    unsigned digits;
    RoundingMode mode;
    std::string_view expected;  // to_string
  };
  // HalfEven breaks an exact tie toward the even kept digit, and trailing zeros do not undo a tie:
  // 1.22500 still goes to 1.22. Any nonzero digit past the half breaks the tie, so 1.2250001 goes
  // up. Down and Up move toward and away from zero; Floor and Ceiling move toward minus and plus
  // infinity. A carry into the integer part keeps the requested scale: 9.995 becomes 10.00. A
  // nonzero value that rounds to zero gives a positive zero.
  const Case cases[] = {
      // Exact halves.
      {"2.5", 0, HalfEven, "2"},
      {"3.5", 0, HalfEven, "4"},
      {"-2.5", 0, HalfEven, "-2"},
      {"-3.5", 0, HalfEven, "-4"},
      {"1.225", 2, HalfEven, "1.22"},
      {"1.235", 2, HalfEven, "1.24"},
      {"1.22500", 2, HalfEven, "1.22"},
      {"2.5", 0, HalfUp, "3"},
      {"-2.5", 0, HalfUp, "-3"},
      {"1.225", 2, HalfUp, "1.23"},
      {"2.5", 0, HalfDown, "2"},
      {"-2.5", 0, HalfDown, "-2"},
      {"1.235", 2, HalfDown, "1.23"},
      {"2.5", 0, Down, "2"},
      {"-2.5", 0, Down, "-2"},
      {"2.5", 0, Up, "3"},
      {"-2.5", 0, Up, "-3"},
      {"2.5", 0, Floor, "2"},
      {"-2.5", 0, Floor, "-3"},
      {"2.5", 0, Ceiling, "3"},
      {"-2.5", 0, Ceiling, "-2"},
      // Above and below a half; the whole discarded part counts.
      {"1.2351", 2, HalfEven, "1.24"},
      {"1.2250001", 2, HalfEven, "1.23"},
      {"1.2349", 2, HalfEven, "1.23"},
      {"-1.2351", 2, HalfEven, "-1.24"},
      {"1.2351", 2, HalfUp, "1.24"},
      {"1.2349", 2, HalfUp, "1.23"},
      {"-1.2349", 2, HalfUp, "-1.23"},
      {"1.2351", 2, HalfDown, "1.24"},
      {"1.2350001", 2, HalfDown, "1.24"},
      {"-1.2351", 2, HalfDown, "-1.24"},
      {"1.2349", 2, HalfDown, "1.23"},
      {"1.2399", 2, Down, "1.23"},
      {"-1.2399", 2, Down, "-1.23"},
      {"1.2301", 2, Up, "1.24"},
      {"-1.2301", 2, Up, "-1.24"},
      {"1.2300", 2, Up, "1.23"},
      {"1.2399", 2, Floor, "1.23"},
      {"-1.2301", 2, Floor, "-1.24"},
      {"-1.2300", 2, Floor, "-1.23"},
      {"1.2301", 2, Ceiling, "1.24"},
      {"-1.2399", 2, Ceiling, "-1.23"},
      {"1.2300", 2, Ceiling, "1.23"},
      // Carries into the integer part.
      {"9.995", 2, HalfUp, "10.00"},
      {"-9.999", 2, Floor, "-10.00"},
      {"0.9", 0, Up, "1"},
      {"7.9228162514264337593543950335", 27, HalfEven, "7.922816251426433759354395034"},
      {"7.9228162514264337593543950335", 27, HalfDown, "7.922816251426433759354395033"},
      // A scale at or below the digits asked for: unchanged, not padded.
      {"5.5", 2, Up, "5.5"},
      {"-5.50", 2, Floor, "-5.50"},
      {"-0.0", 1, HalfUp, "-0.0"},
      {"-0", 0, Ceiling, "-0"},
      {"-0.5", 28, Down, "-0.5"},
      {"7.9228162514264337593543950335", 28, Up, "7.9228162514264337593543950335"},
      // A zero coefficient: a zero of the asked scale with its sign.
      {"-0.000", 1, Floor, "-0.0"},
      {"0.000", 0, Up, "0"},
      {"-0.00", 0, HalfUp, "-0"},
      // A non-zero that rounds to zero is positive.
      {"-0.001", 2, HalfEven, "0.00"},
      {"-0.001", 2, Down, "0.00"},
      {"-0.4", 0, Ceiling, "0"},
      {"-0.005", 2, HalfEven, "0.00"},
      {"0.004", 2, Floor, "0.00"},
  };
  // Compared with to_string, so the resulting scale and the sign of zero are part of each
  // expectation.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.digits) + " " + mode_name(c.mode));
    EXPECT_EQ(dec(c.value).round_to(c.digits, c.mode).to_string(), c.expected);
  }
}

// round uses HalfUp and floor uses Floor at zero digits.
TEST(DecimalRoundTo, ToAnInteger) {
  struct Case {
    std::string_view value;
    std::string_view round;
    std::string_view floor;
  };
  // HalfUp sends ties away from zero, so -2.5 rounds to -3, and Floor goes down, so -0.4 floors to
  // -1 but rounds to a positive 0. -0.0 becomes -0 in both modes, because a zero coefficient keeps
  // its sign.
  const Case cases[] = {
      {"-0.4", "0", "-1"},  {"0.4", "0", "0"},    {"2.5", "3", "2"},    {"-2.5", "-3", "-3"}, {"0.125", "0", "0"},
      {"2.7", "3", "2"},    {"-2.2", "-2", "-3"}, {"-2.0", "-2", "-2"}, {"3", "3", "3"},      {"-0", "-0", "-0"},
      {"-0.0", "-0", "-0"}, {"0.00", "0", "0"},   {kMax, kMax, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Decimal value = dec(c.value);
    EXPECT_EQ(value.round_to(0, RoundingMode::HalfUp).to_string(), c.round);
    EXPECT_EQ(value.round_to(0, RoundingMode::Floor).to_string(), c.floor);
  }
}

// ---------------------------------------------------------------------------
// Binary64 round trip (the square root path)

TEST(DecimalBinary64, ToBinary64IsCorrectlyRounded) {
  struct Case {
    std::string_view value;
    double expected;
  };
  // Conversion to double rounds to the nearest binary value, ties to even. 9007199254740993 is
  // 2^53 + 1, halfway between 2^53 and 2^53 + 2, and it goes to 2^53, whose last mantissa bit is
  // even; 2^53 + 3 goes to 2^53 + 4. Any fraction above the half tips the value up, and kMax
  // rounds to exactly 2^96.
  const Case cases[] = {
      {"0.1", 0.1},
      {"5.50", 5.5},
      {"-2.5", -2.5},
      {"2", 2.0},
      {"0.0000000000000000000000000001", 1e-28},
      {"9007199254740993", 9007199254740992.0},  // halfway: to even
      {"9007199254740995", 9007199254740996.0},
      {"9007199254740993.000000000001", 9007199254740994.0},  // just above halfway
      {kMax, 0x1p96},
      {"1.4142135623730951454746218583", 1.4142135623730951},
      {"123456.78900000000430736690757", 123456.789},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(dec(c.value).to_binary64(), c.expected);
  }
  // A negative zero keeps its sign in the double, and only signbit can see it, because -0.0 ==
  // 0.0.
  const double negative_zero = dec("-0").to_binary64();
  EXPECT_EQ(negative_zero, 0.0);
  EXPECT_TRUE(std::signbit(negative_zero));
  EXPECT_FALSE(std::signbit(dec("0.00").to_binary64()));
}

TEST(DecimalBinary64, FromBinary64KeepsTheBinaryValue) {
  struct Case {
    double value;
    std::string_view expected;  // to_string, or "none"
  };
  // from_binary64 starts from the double's exact binary value, not its shortest decimal form, so
  // sqrt(0.01) shows the double's error above 0.1, and 1/3 shows a value below one third. Digits
  // that do not fit are rounded away: at scale 28 for small values, and fewer as the integer part
  // grows, as with 123456.789. 2^96 - 2^43 is the largest double below 2^96, since doubles there
  // are 2^43 apart. 2^96 and above, NaN and the infinities give none.
  const Case cases[] = {
      {std::sqrt(2.0), "1.4142135623730951454746218583"},
      {std::sqrt(10.0), "3.1622776601683795227870632505"},
      {std::sqrt(0.01), "0.1000000000000000055511151231"},
      {std::sqrt(16.0), "4"},
      {0.5, "0.5"},
      {-1.25, "-1.25"},
      {1.0 / 3.0, "0.3333333333333333148296162561"},
      {123456.789, "123456.78900000000430736690757"},
      {0x1p-60, "0.0000000000000000008673617380"},
      {1.5e-28, "0.0000000000000000000000000002"},
      {0x1p60, "1152921504606846976"},
      {1e28, "9999999999999999583119736832"},
      {0x1p96 - 0x1p43, "79228162514264328797450928128"},  // the largest double in range
      {0x1p96, "none"},
      {8e28, "none"},
      {-8e28, "none"},
      {std::numeric_limits<double>::max(), "none"},
      {std::numeric_limits<double>::quiet_NaN(), "none"},
      {std::numeric_limits<double>::infinity(), "none"},
      {-std::numeric_limits<double>::infinity(), "none"},
  };
  // exact_text keeps the scale, so the "4" from sqrt(16) shows that no fraction zeros are added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(exact_text(Decimal::from_binary64(c.value)), c.expected);
  }
}

// Zeros keep their sign through the conversion. 1e-30 lies below the smallest step of 10^-28, so
// it becomes a positive zero.
TEST(DecimalBinary64, FromBinary64Zeros) {
  const std::optional<Decimal> zero = Decimal::from_binary64(0.0);
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->is_zero());
  EXPECT_FALSE(zero->is_negative());

  const std::optional<Decimal> negative_zero = Decimal::from_binary64(-0.0);
  ASSERT_TRUE(negative_zero.has_value());
  EXPECT_TRUE(negative_zero->is_zero());
  EXPECT_TRUE(negative_zero->is_negative());

  // Below the smallest step: nothing is left of it.
  const std::optional<Decimal> tiny = Decimal::from_binary64(1e-30);
  ASSERT_TRUE(tiny.has_value());
  EXPECT_TRUE(tiny->is_zero());
  EXPECT_FALSE(tiny->is_negative());
}

// Decimal to double, then std::sqrt, then back to Decimal. An irrational root shows the double's
// error in its last digits, and 16.00 yields a plain 4 at scale 0, so the root's scale comes from
// the double's value, not from the input text.
TEST(DecimalBinary64, SquareRootRoundTrip) {
  struct Case {
    std::string_view value;
    std::string_view root;
  };
  const Case cases[] = {
      {"2", "1.4142135623730951454746218583"},
      {"10", "3.1622776601683795227870632505"},
      {"0.01", "0.1000000000000000055511151231"},
      {"16", "4"},
      {"16.00", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(exact_text(Decimal::from_binary64(std::sqrt(dec(c.value).to_binary64()))), c.root);
  }
}

}  // namespace
}  // namespace notebook

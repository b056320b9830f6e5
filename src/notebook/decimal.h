#pragma once

// An exact decimal number: sign × coefficient × 10^-scale, with a 96-bit
// unsigned coefficient and a scale of 0..28. The sign is a flag of its own,
// so a zero can be negative. Results that leave the range are std::nullopt,
// never undefined behaviour.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace notebook {

// Ways of rounding to a number of fraction digits; the order is the order of
// the result format's rounding modes.
enum class RoundingMode : std::uint8_t {
  HalfEven,  // nearest; an exact half to the even digit
  HalfUp,    // nearest; an exact half away from zero
  HalfDown,  // nearest; an exact half toward zero
  Down,      // toward zero
  Up,        // away from zero
  Floor,     // toward negative infinity
  Ceiling,   // toward positive infinity
};

class Decimal {
 public:
  static constexpr unsigned max_scale = 28;
  static constexpr unsigned __int128 max_coefficient = (static_cast<unsigned __int128>(1) << 96) - 1;

  // Positive zero.
  constexpr Decimal() = default;

  // None when the coefficient exceeds 96 bits or the scale exceeds 28.
  static std::optional<Decimal> from_parts(bool negative, unsigned __int128 coefficient, unsigned scale);
  static Decimal from_integer(std::int64_t value);

  // Reads ASCII digits with at most one "." anywhere ("5.50", "5.", ".5").
  // At most 28 fraction digits are kept, fewer when the coefficient would not
  // fit; the first dropped digit rounds half up. None for any other text and
  // for an integer part beyond the range.
  static std::optional<Decimal> parse(std::string_view text);
  // The same for text already split at its point: integer and fraction
  // digits, ASCII digits only, either of them empty.
  static std::optional<Decimal> from_digits(std::string_view integer_digits, std::string_view fraction_digits);

  // The binary value of a finite double, kept as far as 96 bits and 28
  // fraction digits allow: odd binary fractions are widened by factors of 5
  // while they fit, then halved; digits beyond scale 28 round half up.
  // None for NaN, infinities and magnitudes beyond the range.
  static std::optional<Decimal> from_binary64(double value);

  bool is_negative() const { return negative_; }
  bool is_zero() const { return lo_ == 0 && hi_ == 0; }
  unsigned scale() const { return scale_; }
  unsigned __int128 coefficient() const { return (static_cast<unsigned __int128>(hi_) << 64) | lo_; }

  Decimal negated() const;
  Decimal abs() const;

  // Trailing fraction zeros removed; a zero becomes a positive zero of scale 0.
  Decimal normalized() const;

  // Plain text: "-" when the sign flag is set (a negative zero too), the
  // integer digits, then "." and every fraction digit when the scale is above
  // zero. No exponent, no grouping.
  std::string to_string() const;

  // The digits of that text, point and sign left out: the coefficient with
  // at least scale + 1 digits, zeros in front. Written backwards so that
  // they end just before `end`, taking at most max_digits bytes; gives the
  // first of them.
  static constexpr std::size_t max_digits = 30;
  char* write_digits(char* end) const;

  // The plain text read as a binary64, correctly rounded.
  double to_binary64() const;

  // Rounds to `digits` fraction digits. A value of that scale or less is
  // returned unchanged; a non-zero value that rounds to zero is positive.
  Decimal round_to(unsigned digits, RoundingMode mode) const;

  // Exact where the result fits, otherwise rounded half to even to the most
  // fraction digits at which it fits; none past the range. A zero operand of
  // a sum or difference returns the other operand unchanged; a cancelling
  // sum, and every zero product or quotient, is a positive zero.
  static std::optional<Decimal> add(const Decimal& left, const Decimal& right);
  static std::optional<Decimal> subtract(const Decimal& left, const Decimal& right);
  static std::optional<Decimal> multiply(const Decimal& left, const Decimal& right);
  // None for a zero divisor too: callers report division by zero themselves.
  static std::optional<Decimal> divide(const Decimal& dividend, const Decimal& divisor);

  // By value: every zero equals every other zero.
  friend bool operator==(const Decimal& left, const Decimal& right) { return compare(left, right) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& left, const Decimal& right) {
    return compare(left, right) <=> 0;
  }

 private:
  static int compare(const Decimal& left, const Decimal& right);

  std::uint64_t lo_ = 0;
  std::uint32_t hi_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace notebook

/*
 * Implements the Decimal value type: reading it from text or from a double, writing it as text,
 * rounding, arithmetic and ordering, all on a 96-bit coefficient with a scale of 0..28. Arithmetic
 * first tries a 64- or 128-bit fast path; otherwise it builds an exact intermediate in Wide, a
 * 192-bit integer, and hands it to fit. fit drops the fewest fraction digits that make the
 * coefficient fit and rounds half to even. Dropped digits are summarised as a Rest, which
 * rounds_away turns into the one decision of whether to add a unit. Wide divides by 10^k through
 * reciprocals tabulated at compile time.
 */
#include "notebook/decimal.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace notebook {

namespace {

using u128 = unsigned __int128;

// One past max_coefficient: the bound that keeps a multiplication by 5 or a division chunk inside
// the coefficient range.
constexpr u128 two_to_96 = static_cast<u128>(1) << 96;

// Entries 10^0 through 10^38, all below 2^128, so an index can be used directly as a digit count
// everywhere below.
constexpr std::array<u128, 39> make_powers_of_ten() {
  std::array<u128, 39> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}
constexpr std::array<u128, 39> pow10 = make_powers_of_ten();

// below_2_127[k] · 10^k < 2^127.
constexpr std::array<u128, 29> make_widening_limits() {
  std::array<u128, 29> limits{};
  // limits[k] = floor((2^127 - 1) / 10^k), so any value up to it, times 10^k, stays below 2^127.
  // Indexes 0..28 cover every scale difference add_signed can meet.
  for (std::size_t k = 0; k < limits.size(); ++k) limits[k] = ((static_cast<u128>(1) << 127) - 1) / pow10[k];
  return limits;
}
constexpr std::array<u128, 29> below_2_127 = make_widening_limits();

// A value below fit_limits[d] = 2^96 · 10^d fits in 96 bits after dropping d digits.
constexpr std::array<u128, 10> make_fit_limits() {
  std::array<u128, 10> limits{};
  // Each product stays below 2^126 because 10^9 < 2^30.
  for (std::size_t d = 0; d < limits.size(); ++d) limits[d] = two_to_96 * pow10[d];
  return limits;
}
constexpr std::array<u128, 10> fit_limits = make_fit_limits();

// What a truncation dropped, measured against half a unit of the last kept
// digit. Enough to round correctly under every mode.
enum class Rest : std::uint8_t { Zero, BelowHalf, Half, AboveHalf };

// Requires remainder < unit. For example, remainder 5 of unit 10 gives Half, and 7 of 10 gives
// AboveHalf.
Rest classify(u128 remainder, u128 unit) {
  if (remainder == 0) return Rest::Zero;
  const u128 twice = remainder * 2;  // remainder < unit <= 10^28, no overflow
  if (twice < unit) return Rest::BelowHalf;
  return twice == unit ? Rest::Half : Rest::AboveHalf;
}

// `higher` was dropped after `lower`, so it holds the more significant digits.
Rest combine(Rest higher, Rest lower) {
  // Any non-zero lower digits only break a tie or lift a zero. Dropping 0.5 then 0.0001 gives
  // higher Half and lower non-zero, so AboveHalf; dropping 0.0 then 0.3 gives BelowHalf.
  if (lower == Rest::Zero) return higher;
  if (higher == Rest::Zero) return Rest::BelowHalf;
  if (higher == Rest::Half) return Rest::AboveHalf;
  return higher;
}

// The one rounding decision: whether the truncated magnitude grows by one unit.
bool rounds_away(RoundingMode mode, Rest rest, bool last_digit_odd, bool negative) {
  // Works on the magnitude, so Floor and Ceiling grow it only on the side of their sign.
  // last_digit_odd matters only to HalfEven.
  switch (mode) {
    case RoundingMode::HalfEven:
      return rest == Rest::AboveHalf || (rest == Rest::Half && last_digit_odd);
    case RoundingMode::HalfUp:
      return rest == Rest::Half || rest == Rest::AboveHalf;
    case RoundingMode::HalfDown:
      return rest == Rest::AboveHalf;
    case RoundingMode::Down:
      return false;
    case RoundingMode::Up:
      return rest != Rest::Zero;
    case RoundingMode::Floor:
      return rest != Rest::Zero && negative;
    case RoundingMode::Ceiling:
      return rest != Rest::Zero && !negative;
  }
  // Reached only by a value outside the listed modes.
  return false;
}

// Division by 10^k through a precomputed reciprocal (Möller and Granlund,
// "Improved division by invariant integers"): a few multiplications instead
// of a hardware divide, which costs tens of nanoseconds here.
struct PowerOfTenDivisor {
  std::uint64_t normalized;  // 10^k shifted until its top bit is set
  std::uint64_t reciprocal;  // floor((2^128 - 1) / normalized) - 2^64
  unsigned shift;
};

constexpr std::array<PowerOfTenDivisor, 19> make_power_of_ten_divisors() {
  std::array<PowerOfTenDivisor, 19> divisors{};
  // Starts at 1, so entry 0 stays all zero. 10^18 < 2^60, so every shift here is at least 4.
  for (std::size_t k = 1; k < divisors.size(); ++k) {
    const auto d = static_cast<std::uint64_t>(pow10[k]);
    const auto shift = static_cast<unsigned>(std::countl_zero(d));
    const std::uint64_t normalized = d << shift;
    // all_ones is 2^128 - 1 - normalized·2^64, so the quotient below is floor((2^128 - 1) /
    // normalized) - 2^64, which fits in 64 bits because the top bit of normalized is set.
    const u128 all_ones = (static_cast<u128>(~normalized) << 64) | ~std::uint64_t{0};
    divisors[k] = {normalized, static_cast<std::uint64_t>(all_ones / normalized), shift};
  }
  return divisors;
}
constexpr std::array<PowerOfTenDivisor, 19> power_of_ten_divisors = make_power_of_ten_divisors();

// (high · 2^64 + low) / divisor.normalized, given high < divisor.normalized.
inline std::uint64_t divide_2by1(std::uint64_t high, std::uint64_t low, const PowerOfTenDivisor& divisor,
                                 std::uint64_t& remainder) {
  // The reciprocal times high, plus the two-word dividend, is a first guess: its upper word plus
  // one overestimates the quotient by at most a small amount, and its lower word is used to
  // correct it.
  const u128 estimate = static_cast<u128>(divisor.reciprocal) * high + ((static_cast<u128>(high) << 64) | low);
  auto quotient = static_cast<std::uint64_t>(estimate >> 64) + 1;
  std::uint64_t r = low - quotient * divisor.normalized;
  // A wrapped remainder larger than the guess's low word means the guess was one too high; the
  // second test catches a guess one too low.
  if (r > static_cast<std::uint64_t>(estimate)) {
    --quotient;
    r += divisor.normalized;
  }
  if (r >= divisor.normalized) {
    ++quotient;
    r -= divisor.normalized;
  }
  remainder = r;
  return quotient;
}

// An unsigned 192-bit integer for exact intermediates: aligned sums
// (2^96 · 10^28 < 2^190) and products (< 2^192). Little-endian words.
struct Wide {
  std::array<std::uint64_t, 3> word{};

  static Wide from(u128 value) {
    return {{static_cast<std::uint64_t>(value), static_cast<std::uint64_t>(value >> 64), 0}};
  }

  // Both factors below 2^96.
  static Wide product(u128 left, u128 right) {
    // Both factors are below 2^96, so l1 and r1 are below 2^32 and the partial sums in middle and
    // top cannot overflow 128 bits.
    const auto l0 = static_cast<std::uint64_t>(left), l1 = static_cast<std::uint64_t>(left >> 64);
    const auto r0 = static_cast<std::uint64_t>(right), r1 = static_cast<std::uint64_t>(right >> 64);
    const u128 ll = static_cast<u128>(l0) * r0;
    const u128 lh = static_cast<u128>(l0) * r1;
    const u128 hl = static_cast<u128>(l1) * r0;
    const u128 hh = static_cast<u128>(l1) * r1;
    const u128 middle = (ll >> 64) + static_cast<std::uint64_t>(lh) + static_cast<std::uint64_t>(hl);
    const u128 top = (middle >> 64) + (lh >> 64) + (hl >> 64) + hh;
    return {{static_cast<std::uint64_t>(ll), static_cast<std::uint64_t>(middle), static_cast<std::uint64_t>(top)}};
  }

  // Multiplies by 10^digits; callers keep the product within 192 bits.
  void scale_up(unsigned digits) {
    while (digits > 0) {
      // 10^19 < 2^64 is the largest power that fits a single-word factor. A carry out of the top
      // word is lost, hence the caller's bound.
      const unsigned step = digits < 19 ? digits : 19;
      const auto factor = static_cast<std::uint64_t>(pow10[step]);
      u128 carry = 0;
      for (auto& w : word) {
        const u128 p = static_cast<u128>(w) * factor + carry;
        w = static_cast<std::uint64_t>(p);
        carry = p >> 64;
      }
      digits -= step;
    }
  }

  void add(const Wide& other) {
    u128 carry = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const u128 s = static_cast<u128>(word[i]) + other.word[i] + carry;
      word[i] = static_cast<std::uint64_t>(s);
      carry = s >> 64;
    }
  }

  // Requires *this >= other.
  void subtract(const Wide& other) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const std::uint64_t o = other.word[i];
      const std::uint64_t d = word[i] - o - borrow;
      // The borrow is taken from the word before it is overwritten: out when the word is below the
      // subtrahend, or equal to it with a borrow coming in.
      borrow = (word[i] < o || (word[i] == o && borrow)) ? 1 : 0;
      word[i] = d;
    }
  }

  // Divides in place by 10^digits (1..18) and returns the remainder.
  std::uint64_t divide_by_power_of_ten(unsigned digits) {
    const PowerOfTenDivisor& divisor = power_of_ten_divisors[digits];
    // A zero shift would make the 64 - shift shifts below undefined, so only 1..18 digits are
    // allowed.
    const unsigned shift = divisor.shift;  // at least 4 for 10^18 and below
    // The whole number is shifted left by the same amount as the divisor, so quotients are
    // unchanged. top is below 2^shift, which is at most normalized, meeting divide_2by1's
    // precondition.
    const std::uint64_t top = word[2] >> (64 - shift);
    const std::uint64_t n2 = (word[2] << shift) | (word[1] >> (64 - shift));
    const std::uint64_t n1 = (word[1] << shift) | (word[0] >> (64 - shift));
    const std::uint64_t n0 = word[0] << shift;
    std::uint64_t remainder = top;
    // With word[2] zero, top is zero and n2 is below 2^shift, so the top quotient word would be
    // zero and word[2] stays zero.
    if (word[2] == 0) {
      remainder = n2;  // below 2^shift, so already a remainder
    } else {
      word[2] = divide_2by1(remainder, n2, divisor, remainder);
    }
    word[1] = divide_2by1(remainder, n1, divisor, remainder);
    word[0] = divide_2by1(remainder, n0, divisor, remainder);
    // The remainder was computed on the shifted number; shifting back gives the true remainder
    // below 10^digits.
    return remainder >> shift;
  }

  friend int compare_wide(const Wide& left, const Wide& right) {
    // Compares from the most significant word down; the first differing word decides.
    for (std::size_t i = left.word.size(); i-- > 0;) {
      if (left.word[i] != right.word[i]) return left.word[i] < right.word[i] ? -1 : 1;
    }
    return 0;
  }

  // True for exactly the values at most max_coefficient.
  bool fits_96() const { return word[2] == 0 && (word[1] >> 32) == 0; }
  bool is_zero() const { return (word[0] | word[1] | word[2]) == 0; }
  bool is_odd() const { return (word[0] & 1) != 0; }
  u128 low() const { return (static_cast<u128>(word[1]) << 64) | word[0]; }

  unsigned bit_length() const {
    for (std::size_t i = word.size(); i-- > 0;) {
      // For example, a top non-zero word 2 with value 1 there gives 64·2 + 1 = 129 bits.
      if (word[i] != 0) return static_cast<unsigned>(64 * i + 64 - __builtin_clzll(word[i]));
    }
    return 0;
  }

  // Drops `digits` decimal digits toward zero; `rest` gathers what went.
  void drop_digits(unsigned digits, Rest& rest) {
    while (digits > 0) {
      const unsigned step = digits < 18 ? digits : 18;
      // Each new chunk lies above everything dropped before, so it is the higher argument of
      // combine. Steps stay at most 18 digits, the limit of divide_by_power_of_ten.
      rest = combine(classify(divide_by_power_of_ten(step), pow10[step]), rest);
      digits -= step;
    }
  }
};

// An unsigned exact value meaning value · 10^-scale, before it is fitted into a Decimal.
struct Magnitude {
  Wide value;
  unsigned scale;
};

// Exact magnitude → the nearest representable decimal: the most fraction
// digits (at most 28) at which the coefficient fits, ties to even on
// everything discarded (including `rest`, dropped before). None when even
// the integer part does not fit.
std::optional<Decimal> fit(bool negative, Magnitude m, Rest rest = Rest::Zero) {
  u128 kept;
  // A value below 2^128 fits in u128, so the number of digits to drop can be computed up front
  // rather than found step by step.
  if (m.value.word[2] == 0) {
    // Below 2^128: the digits to drop are known up front.
    const u128 value = m.value.low();
    // First, digits beyond scale 28 must go whatever the size.
    unsigned drop = m.scale > Decimal::max_scale ? m.scale - Decimal::max_scale : 0;
    // 77/256 < log10(2): the estimate is at most one digit short.
    const unsigned bits =
        128 - static_cast<unsigned>(value >> 64 == 0 ? 64 + std::countl_zero(static_cast<std::uint64_t>(value))
                                                     : std::countl_zero(static_cast<std::uint64_t>(value >> 64)));
    // Example: 2^100 has 101 bits, so needed starts at 5·77/256 = 1; 2^100 = 16·2^96 is at least
    // fit_limits[1], so needed becomes 2, and 2^100 < 100·2^96 stops it.
    unsigned needed = bits > 96 ? (bits - 96) * 77 / 256 : 0;
    while (needed < fit_limits.size() && value >= fit_limits[needed]) ++needed;
    if (needed > drop) drop = needed;
    // Dropping more digits than there are fraction digits would cut into the integer part, so the
    // value is out of range.
    if (drop > m.scale) return std::nullopt;
    m.value.drop_digits(drop, rest);
    m.scale -= drop;
    kept = m.value.low();
  } else {
    if (m.scale > Decimal::max_scale) {
      m.value.drop_digits(m.scale - Decimal::max_scale, rest);
      m.scale = Decimal::max_scale;
    }
    while (!m.value.fits_96()) {
      if (m.scale == 0) return std::nullopt;
      // 77/256 < log10(2): never drops more digits than needed.
      unsigned digits = (m.value.bit_length() - 97) * 77 / 256;
      digits = digits == 0 ? 1 : (digits > m.scale ? m.scale : digits);
      m.value.drop_digits(digits, rest);
      m.scale -= digits;
    }
    kept = m.value.low();
  }
  if (rounds_away(RoundingMode::HalfEven, rest, (kept & 1) != 0, negative)) {
    // Example: kept = 2^96 - 1 at scale 5 with Rest AboveHalf cannot grow. One more digit is
    // divided off, its last digit folded into rest, and the shorter coefficient rounded again,
    // which always leaves room for the increment.
    if (kept == Decimal::max_coefficient) {
      // Rounding up would not fit: keep one fraction digit fewer.
      if (m.scale == 0) return std::nullopt;
      const u128 last = kept % 10;
      kept /= 10;
      m.scale -= 1;
      rest = combine(classify(last, 10), rest);
      if (rounds_away(RoundingMode::HalfEven, rest, (kept & 1) != 0, negative)) ++kept;
    } else {
      ++kept;
    }
  }
  // A value that rounds to a zero coefficient gets a positive sign.
  return Decimal::from_parts(negative && kept != 0, kept, m.scale);
}

}  // namespace

std::optional<Decimal> Decimal::from_parts(bool negative, unsigned __int128 coefficient, unsigned scale) {
  // These are the only checks; every other constructor funnels through here, so no Decimal holds a
  // coefficient above 96 bits or a scale above 28.
  if (coefficient > max_coefficient || scale > max_scale) return std::nullopt;
  Decimal d;
  // The 96-bit coefficient is split into the low 64 bits and the high 32.
  d.lo_ = static_cast<std::uint64_t>(coefficient);
  d.hi_ = static_cast<std::uint32_t>(coefficient >> 64);
  d.scale_ = static_cast<std::uint8_t>(scale);
  d.negative_ = negative;
  return d;
}

Decimal Decimal::from_integer(std::int64_t value) {
  const bool negative = value < 0;
  // Unsigned negation also covers the most negative int64, giving 2^63. Every int64 magnitude fits
  // 96 bits at scale 0, so the optional is never empty here.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return *from_parts(negative, magnitude, 0);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  std::size_t point = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the first "." is taken as the point; a second falls through to the digit test and
    // fails.
    if (text[i] == '.' && point == std::string_view::npos) {
      point = i;
    } else if (text[i] < '0' || text[i] > '9') {
      return std::nullopt;
    }
  }
  // Rejects the empty text and a text of only ".".
  if (text.size() == (point == std::string_view::npos ? 0 : 1)) return std::nullopt;
  if (point == std::string_view::npos) return from_digits(text, {});
  return from_digits(text.substr(0, point), text.substr(point + 1));
}

std::optional<Decimal> Decimal::from_digits(std::string_view integer_digits, std::string_view fraction_digits) {
  std::size_t first_significant = 0;
  while (first_significant < integer_digits.size() && integer_digits[first_significant] == '0') ++first_significant;
  const std::string_view significant = integer_digits.substr(first_significant);
  // After leading zeros are stripped, at most 29 digits remain, which is below 10^29 < 2^128, so
  // the 128-bit loop cannot overflow before the range check.
  if (significant.size() > 29) return std::nullopt;  // 10^29 > 2^96
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
  // Digits are taken in 64-bit arithmetic while the value stays below 10^18
  // (so that ten times it plus nine still fits), as nearly every number
  // typed does; in 128 bits after.
  constexpr std::uint64_t narrow_limit = 1'000'000'000'000'000'000;
  std::uint64_t narrow = 0;
  std::size_t taken = 0;
  // Stops at the first value of 10^18 or more; that value is at most 10^19 - 1, still below 2^64.
  for (; taken < significant.size() && narrow < narrow_limit; ++taken) narrow = narrow * 10 + digit(significant[taken]);
  u128 coefficient = narrow;
  for (; taken < significant.size(); ++taken) coefficient = coefficient * 10 + digit(significant[taken]);
  if (coefficient > max_coefficient) return std::nullopt;

  unsigned scale = 0;
  // The fraction continues in 64 bits only when the whole integer part was read there and stayed
  // below the limit.
  if (taken == significant.size() && narrow < narrow_limit) {
    while (scale < fraction_digits.size() && scale < max_scale && narrow < narrow_limit) {
      narrow = narrow * 10 + digit(fraction_digits[scale]);
      ++scale;
    }
    coefficient = narrow;
  }
  // Stops at scale 28 or at the first digit that would push the coefficient past 96 bits.
  while (scale < fraction_digits.size() && scale < max_scale) {
    const u128 next = coefficient * 10 + digit(fraction_digits[scale]);
    if (next > max_coefficient) break;
    coefficient = next;
    ++scale;
  }
  // Only the first unread digit is looked at: "0.15" read to one digit would become 0.2.
  if (scale < fraction_digits.size() && fraction_digits[scale] >= '5') {
    if (coefficient == max_coefficient) {
      // The carry does not fit: one fraction digit fewer, rounded again.
      if (scale == 0) return std::nullopt;
      const unsigned last = static_cast<unsigned>(coefficient % 10);
      coefficient /= 10;
      --scale;
      // Rounds the last kept digit half up; the coefficient is at most (2^96 - 1) / 10 + 1 here,
      // so it fits.
      if (last >= 5) ++coefficient;
    } else {
      ++coefficient;
    }
  }
  return from_parts(false, coefficient, scale);
}

std::optional<Decimal> Decimal::from_binary64(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // A negative zero keeps its sign flag.
  const bool negative = std::signbit(value);
  if (value == 0) return from_parts(negative, 0, 0);

  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // Subnormals have no implicit leading bit and share the exponent of the smallest normal, hence 1
  // in place of 0 below.
  u128 c = biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  int x = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;

  if (x >= 0) {
    // c is below 2^53, so shifting by at most 43 stays below 2^96; the second test catches the
    // rest.
    if (x > 43 || (c << x) > max_coefficient) return std::nullopt;
    return from_parts(negative, c << x, 0);
  }
  // c · 2^x = c · 5^-x · 10^x: widen by 5 while it fits, else halve.
  for (int n = -x; n > 0; --n) {
    // Example: 0.5 gives c = 2^52 and x = -53. The loop halves 52 times to c = 1, x = -1, then
    // multiplies by 5 once: 5 at scale 1. An even c halves exactly; an odd c grows by 5 while
    // below 2^96, and halves otherwise.
    if ((c & 1) == 0) {
      c >>= 1;
      ++x;
    } else if (c * 5 < two_to_96) {
      c *= 5;
    } else {
      c >>= 1;
      ++x;
    }
  }
  // Any scale beyond 28 is cut one digit at a time, each rounded half up.
  while (x < -static_cast<int>(max_scale)) {
    const unsigned remainder = static_cast<unsigned>(c % 10);
    c /= 10;
    ++x;
    if (remainder >= 5) ++c;
  }
  return from_parts(negative, c, static_cast<unsigned>(-x));
}

Decimal Decimal::negated() const {
  Decimal d = *this;
  d.negative_ = !negative_;
  return d;
}

Decimal Decimal::abs() const {
  Decimal d = *this;
  d.negative_ = false;
  return d;
}

Decimal Decimal::normalized() const {
  // Every zero, of any sign or scale, becomes the default positive zero.
  if (is_zero()) return Decimal();
  unsigned s = scale_;
  if (hi_ == 0) {
    // Most values shown fit in 64 bits, where no wide division is needed.
    std::uint64_t value = lo_;
    // Divides off trailing zeros while any fraction digit remains: 1.500 becomes 1.5, but 1500 at
    // scale 0 stays as it is.
    for (; s > 0 && value % 10 == 0; --s) value /= 10;
    return *from_parts(negative_, value, s);
  }
  Wide value = Wide::from(coefficient());
  // Each step divides a copy, and keeps it only when the removed digit was zero.
  while (s > 0) {
    Wide shorter = value;
    if (shorter.divide_by_power_of_ten(1) != 0) break;
    value = shorter;
    --s;
  }
  return *from_parts(negative_, value.low(), s);
}

// Example: coefficient 5 at scale 3 is written as "5" and then padded to "0005", so to_string can
// put the point after the first digit to give "0.005".
char* Decimal::write_digits(char* end) const {
  char* begin = end;
  const auto put = [&begin](std::uint64_t value, int at_least) {
    // Writes at least at_least digits, padding with zeros, and writes none beyond that for a zero
    // value.
    for (int i = 0; i < at_least || value != 0; ++i) {
      *--begin = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  // The low 18 digits, then the rest (below 2^96 / 10^18 < 2^64), in 64-bit
  // arithmetic; most values shown have no rest.
  constexpr std::uint64_t low_limit = 1'000'000'000'000'000'000;
  std::uint64_t low = lo_;
  std::uint64_t high = 0;
  // Above 10^18 the coefficient is split into a high part and its low 18 digits; the low part is
  // then padded to all 18 digits.
  if (hi_ != 0 || lo_ >= low_limit) {
    Wide value = Wide::from(coefficient());
    low = value.divide_by_power_of_ten(18);
    high = static_cast<std::uint64_t>(value.low());
  }
  if (high != 0) {
    put(low, 18);
    put(high, 1);
  } else {
    put(low, 1);
  }
  while (static_cast<unsigned>(end - begin) <= scale_) *--begin = '0';
  return begin;
}

std::string Decimal::to_string() const {
  char digits[max_digits];
  char* end = digits + sizeof digits;
  char* begin = write_digits(end);

  std::string text;
  text.reserve(static_cast<std::size_t>(end - begin) + 2);
  if (negative_) text.push_back('-');
  // The last scale_ digits are the fraction; write_digits guarantees at least one digit in front
  // of them.
  char* point = end - scale_;
  text.append(begin, point);
  if (scale_ > 0) {
    text.push_back('.');
    text.append(point, end);
  }
  return text;
}

double Decimal::to_binary64() const {
  const std::string text = to_string();
  double value = 0;
  // The text always has a leading digit and no exponent, a form std::from_chars accepts; a
  // zero-initialised value is returned if nothing is read.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

Decimal Decimal::round_to(unsigned digits, RoundingMode mode) const {
  // Never adds digits: a value at scale 2 asked for 4 comes back at scale 2.
  if (scale_ <= digits) return *this;
  // A zero is only rescaled and keeps its sign flag.
  if (is_zero()) return *from_parts(negative_, 0, digits);
  Wide value = Wide::from(coefficient());
  Rest rest = Rest::Zero;
  // Example: 2.345 (coefficient 2345, scale 3) to 2 digits drops 5 of unit 10, a Half. HalfEven
  // keeps the even 234, giving 2.34; HalfUp gives 2.35.
  value.drop_digits(scale_ - digits, rest);
  u128 kept = value.low();
  // kept came from dividing by at least 10, so adding one cannot leave 96 bits.
  if (rounds_away(mode, rest, value.is_odd(), negative_)) ++kept;
  return *from_parts(negative_ && kept != 0, kept, digits);
}

namespace {

// Sum or difference of two magnitudes already at one scale, in 128 bits.
std::optional<Decimal> add_aligned(bool left_negative, u128 l, bool right_negative, u128 r, unsigned scale) {
  // With equal signs the magnitudes add, and the result takes the common sign. A sum past 96 bits
  // is fitted, giving up fraction digits.
  if (left_negative == right_negative) {
    const u128 sum = l + r;
    if (sum <= Decimal::max_coefficient) return Decimal::from_parts(right_negative, sum, scale);
    return fit(right_negative, {Wide::from(sum), scale});
  }
  // Exact cancellation gives a positive zero at the common scale.
  if (l == r) return Decimal::from_parts(false, 0, scale);
  return l > r ? fit(left_negative, {Wide::from(l - r), scale}) : fit(right_negative, {Wide::from(r - l), scale});
}

std::optional<Decimal> add_signed(const Decimal& left, const Decimal& right, bool right_negative) {
  // The operand with fewer fraction digits is scaled up to the other's scale; the result keeps the
  // larger scale.
  const bool left_lower = left.scale() < right.scale();
  const unsigned scale = left_lower ? right.scale() : left.scale();
  const unsigned up = left_lower ? right.scale() - left.scale() : left.scale() - right.scale();
  u128 l = left.coefficient(), r = right.coefficient();
  u128& widened = left_lower ? l : r;
  // Widened below 2^127 and the other below 2^96: the sum fits in 128 bits.
  if (widened <= below_2_127[up]) {
    widened *= pow10[up];
    return add_aligned(left.is_negative(), l, right_negative, r, scale);
  }
  // Too large for 128 bits: both are widened exactly, since 2^96 · 10^28 < 2^190.
  Wide wl = Wide::from(l), wr = Wide::from(r);
  (left_lower ? wl : wr).scale_up(up);
  if (left.is_negative() == right_negative) {
    wl.add(wr);
    return fit(right_negative, {wl, scale});
  }
  // The larger magnitude decides the sign, and the smaller is subtracted from it, keeping
  // subtract's precondition.
  const int order = compare_wide(wl, wr);
  if (order == 0) return Decimal::from_parts(false, 0, scale);
  if (order > 0) {
    wl.subtract(wr);
    return fit(left.is_negative(), {wl, scale});
  }
  wr.subtract(wl);
  return fit(right_negative, {wr, scale});
}

}  // namespace

std::optional<Decimal> Decimal::add(const Decimal& left, const Decimal& right) {
  // A zero operand returns the other unchanged, its scale and negative-zero sign included.
  if (left.is_zero()) return right;
  if (right.is_zero()) return left;
  return add_signed(left, right, right.is_negative());
}

std::optional<Decimal> Decimal::subtract(const Decimal& left, const Decimal& right) {
  // 0 - 0 returns the right zero as it is, without flipping its sign.
  if (left.is_zero()) return right.is_zero() ? right : right.negated();
  if (right.is_zero()) return left;
  return add_signed(left, right, !right.is_negative());
}

std::optional<Decimal> Decimal::multiply(const Decimal& left, const Decimal& right) {
  const unsigned scale = left.scale_ + right.scale_;
  // The zero product is positive, with the scale of an exact product capped at 28.
  if (left.is_zero() || right.is_zero()) return from_parts(false, 0, scale < max_scale ? scale : max_scale);
  const bool negative = left.negative_ != right.negative_;
  // Two coefficients below 2^64 multiply exactly in 128 bits.
  if (left.hi_ == 0 && right.hi_ == 0) {
    const u128 p = static_cast<u128>(left.lo_) * right.lo_;
    if (p <= max_coefficient && scale <= max_scale) return from_parts(negative, p, scale);
  }
  // Otherwise the exact product, below 2^192, is fitted, which also handles a combined scale above
  // 28.
  return fit(negative, {Wide::product(left.coefficient(), right.coefficient()), scale});
}

std::optional<Decimal> Decimal::divide(const Decimal& dividend, const Decimal& divisor) {
  if (divisor.is_zero()) return std::nullopt;
  if (dividend.is_zero()) return Decimal();
  const bool negative = dividend.negative_ != divisor.negative_;
  const u128 d = divisor.coefficient();
  // The integer quotient and remainder of the coefficients; the scale difference can be negative,
  // as for 10 / 0.5.
  u128 quotient = dividend.coefficient() / d;
  u128 remainder = dividend.coefficient() - quotient * d;
  int scale = static_cast<int>(dividend.scale_) - static_cast<int>(divisor.scale_);

  // Long division in chunks of digits, while the remainder is not zero (or
  // the integer part is not complete) and the quotient still fits. The
  // remainder stays below the divisor, so remainder · 10^chunk fits in 128
  // bits: 19 digits for a divisor below 2^64, 9 otherwise.
  const unsigned widest_chunk = d >> 64 == 0 ? 19 : 9;
  // Negative scales force more digits until the quotient is at scale 0; after that, digits
  // continue only while something remains and scale is below 28.
  while (scale < 0 || (remainder != 0 && scale < static_cast<int>(max_scale))) {
    unsigned chunk = static_cast<unsigned>(static_cast<int>(max_scale) - scale);
    if (chunk > widest_chunk) chunk = widest_chunk;
    // A chunk is safe when (quotient + 1) · 10^chunk <= 2^96.
    while (chunk > 0 && quotient + 1 > two_to_96 / pow10[chunk]) --chunk;
    // No full chunk fits: at most one more exact digit is tried, and the loop ends either way.
    if (chunk == 0) {
      // One more digit may still fit exactly.
      if (quotient * 10 > max_coefficient) break;
      const u128 digit = remainder * 10 / d;
      const u128 next = quotient * 10 + digit;
      if (next > max_coefficient) break;
      quotient = next;
      remainder = remainder * 10 - digit * d;
      ++scale;
      break;
    }
    // The remainder is below the divisor, so this product stays within 128 bits.
    const u128 widened = remainder * pow10[chunk];
    auto digits = static_cast<std::uint64_t>(widened / d);  // below 10^chunk
    remainder = widened - digits * d;
    // Example: 1/4 takes a 19-digit chunk of 2500000000000000000 with nothing left; the zeros are
    // stripped back to 25 at scale 2. The scale + chunk > 0 test keeps zeros that are integer
    // digits, so 10 / 0.5 = 20 at scale 0.
    if (remainder == 0) {
      // Exact: leave out the zeros the chunk padded on (1/4 is 0.25).
      while (chunk > 0 && scale + static_cast<int>(chunk) > 0 && digits % 10 == 0) {
        digits /= 10;
        --chunk;
      }
    }
    // The chunk checks keep quotient · 10^chunk + digits at most 2^96 - 1.
    quotient = quotient * pow10[chunk] + digits;
    scale += static_cast<int>(chunk);
  }
  // The quotient reached the 96-bit limit while the scale was still negative: the integer part
  // does not fit.
  if (scale < 0) return std::nullopt;

  Rest rest = Rest::Zero;
  if (remainder != 0) {
    // Compare 2r with d without overflow: r < d < 2^96.
    const u128 twice = remainder * 2;
    // The leftover remainder, compared with half the divisor, becomes the rest that fit rounds
    // with.
    rest = twice < d ? Rest::BelowHalf : (twice == d ? Rest::Half : Rest::AboveHalf);
  }
  return fit(negative, {Wide::from(quotient), static_cast<unsigned>(scale)}, rest);
}

int Decimal::compare(const Decimal& left, const Decimal& right) {
  // A zero of either sign counts as 0, so every zero compares equal to every other zero.
  const int left_sign = left.is_zero() ? 0 : (left.negative_ ? -1 : 1);
  const int right_sign = right.is_zero() ? 0 : (right.negative_ ? -1 : 1);
  // Different signs, or both zero, are decided by sign alone.
  if (left_sign != right_sign || left_sign == 0) return left_sign < right_sign ? -1 : (left_sign > right_sign ? 1 : 0);

  int magnitude_order;
  if (left.scale_ == right.scale_) {
    const u128 l = left.coefficient(), r = right.coefficient();
    magnitude_order = l < r ? -1 : (l > r ? 1 : 0);
  } else {
    // Aligning scales can need up to 28 more digits; at most 2^96 · 10^28, within 192 bits.
    Wide l = Wide::from(left.coefficient()), r = Wide::from(right.coefficient());
    if (left.scale_ < right.scale_) {
      l.scale_up(right.scale_ - left.scale_);
    } else {
      r.scale_up(left.scale_ - right.scale_);
    }
    magnitude_order = compare_wide(l, r);
  }
  // Multiplying by the shared sign reverses the magnitude order for two negatives.
  return left_sign * magnitude_order;
}

}  // namespace notebook

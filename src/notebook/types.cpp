/*
 * Looks up units by their text and symbol, converts weights and distances to and from their base
 * unit, compares evaluation values and writes the display texts of evaluation and parse errors.
 * parse_unit_str and symbol search currency_signs first and measure_units second. Conversions look
 * up the unit's exact factor in measure_units and multiply by it or divide by it, and any result
 * the Decimal operation cannot give comes back as none.
 */
#include "notebook/types.h"

#include <array>

#include "base/utf8.h"

namespace notebook::types {

namespace {

// The weights and distances, one row each, with the exact factor to their
// base unit, the gram or the meter: coefficient × 10^-scale, or a
// coefficient of 0 for the base unit itself.
struct MeasureUnit {
  std::string_view text;
  Unit unit;
  std::uint64_t factor_coefficient;
  unsigned factor_scale;
};

// Exact factors to the base unit: the pound is 45359237 × 10^-5 = 453.59237 g, so 2 lb is
// 907.18474 g, and the mile is 1609.344 m.
constexpr std::array<MeasureUnit, 6> measure_units{{
    {"kg", WeightUnit::Kilogram, 1000, 0},
    {"g", WeightUnit::Gram, 0, 0},
    {"lb", WeightUnit::Pound, 45359237, 5},
    {"km", DistanceUnit::Kilometer, 1000, 0},
    {"m", DistanceUnit::Meter, 0, 0},
    {"mi", DistanceUnit::Mile, 1609344, 3},
}};

// None for the base unit, which needs no conversion.
std::optional<Decimal> factor(Unit unit) {
  for (const MeasureUnit& row : measure_units) {
    // A coefficient of 0 marks the gram and the meter, which get none and so pass through to_base
    // and from_base unchanged.
    if (row.unit == unit && row.factor_coefficient != 0) {
      return Decimal::from_parts(false, row.factor_coefficient, row.factor_scale);
    }
  }
  return std::nullopt;
}

std::optional<Decimal> to_base(Unit unit, const Decimal& amount) {
  const std::optional<Decimal> f = factor(unit);
  return f ? Decimal::multiply(amount, *f) : amount;
}

std::optional<Decimal> from_base(Unit unit, const Decimal& amount) {
  const std::optional<Decimal> f = factor(unit);
  return f ? Decimal::divide(amount, *f) : amount;
}

}  // namespace

// The match is exact and case sensitive, so "KG" gives none. Currencies are searched first, so
// they win over a measure unit with the same text.
std::optional<Unit> Unit::parse_unit_str(std::string_view text) {
  for (const CurrencySign& sign : currency_signs) {
    if (sign.text == text) return sign.unit;
  }
  for (const MeasureUnit& row : measure_units) {
    if (row.text == text) return row.unit;
  }
  return std::nullopt;
}

std::string_view Unit::symbol() const {
  for (const CurrencySign& sign : currency_signs) {
    if (Unit(sign.unit) == *this) return sign.text;
  }
  for (const MeasureUnit& row : measure_units) {
    if (row.unit == *this) return row.text;
  }
  // A unit in neither table has an empty symbol.
  return {};
}

std::optional<Decimal> to_grams(WeightUnit unit, const Decimal& amount) { return to_base(unit, amount); }
std::optional<Decimal> from_grams(WeightUnit unit, const Decimal& grams) { return from_base(unit, grams); }
std::optional<Decimal> to_meters(DistanceUnit unit, const Decimal& amount) { return to_base(unit, amount); }
std::optional<Decimal> from_meters(DistanceUnit unit, const Decimal& meters) { return from_base(unit, meters); }

bool operator==(const EvaluationValue& left, const EvaluationValue& right) {
  // The unit counts only for quantities, so two plain numbers or two percentages with the same
  // decimal are equal whatever their unit fields hold.
  return left.kind_ == right.kind_ && left.decimal_ == right.decimal_ &&
         (left.kind_ != ValueKind::Quantity || left.unit_ == right.unit_);
}

std::string EvaluationError::fmt() const {
  switch (kind_) {
    case Kind::UnknownVariable:
    case Kind::UnknownFunction:
    case Kind::InvalidArgument:
      return text_;
    case Kind::DivisionByZero:
      return "Division by 0";
    case Kind::UnitMismatch:
      // Both unit texts around a not-equal sign, e.g. "kg ≠ m".
      return text_ + " \u2260 " + other_text_;
    case Kind::Invalid:
      return "Invalid: " + text_;
    case Kind::UnsupportedSquare:
      return text_ + "\u00b2 not supported";
    case Kind::Overflow:
      return "Number too large";
  }
  return {};
}

ParseError ParseError::unexpected_character(char32_t character) {
  std::string text;
  // The offending character, encoded as UTF-8, is the whole message text.
  quorvell::utf8::append(text, character);
  return {Kind::UnexpectedCharacter, std::move(text)};
}

std::string ParseError::fmt() const {
  switch (kind_) {
    case Kind::ExpectedExpression:
      return "Expected an expression";
    case Kind::UnexpectedToken:
    case Kind::UnexpectedCharacter:
    case Kind::InvalidNumber:
      return text_;
    case Kind::MissingClosingParen:
      return "Missing )";
    case Kind::TooDeeplyNested:
      return "Too deeply nested";
  }
  return {};
}

}  // namespace notebook::types

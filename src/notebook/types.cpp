#include "notebook/types.h"

#include <array>

#include "notebook/unicode.h"

namespace notebook::types {

namespace {

struct UnitRow {
  std::string_view text;
  Unit unit;
};

constexpr std::array<UnitRow, 10> unit_table{{
    {"$", CurrencyUnit::Dollar},
    {"\u20ac", CurrencyUnit::Euro},
    {"\u00a3", CurrencyUnit::PoundSterling},
    {"\u00a5", CurrencyUnit::Yen},
    {"kg", WeightUnit::Kilogram},
    {"g", WeightUnit::Gram},
    {"lb", WeightUnit::Pound},
    {"km", DistanceUnit::Kilometer},
    {"m", DistanceUnit::Meter},
    {"mi", DistanceUnit::Mile},
}};

// The exact factor to the base unit; none for the base unit itself.
std::optional<Decimal> factor(WeightUnit unit) {
  switch (unit) {
    case WeightUnit::Kilogram:
      return Decimal::from_integer(1000);
    case WeightUnit::Gram:
      return std::nullopt;
    case WeightUnit::Pound:
      return Decimal::from_parts(false, 45359237, 5);
  }
  return std::nullopt;
}

std::optional<Decimal> factor(DistanceUnit unit) {
  switch (unit) {
    case DistanceUnit::Kilometer:
      return Decimal::from_integer(1000);
    case DistanceUnit::Meter:
      return std::nullopt;
    case DistanceUnit::Mile:
      return Decimal::from_parts(false, 1609344, 3);
  }
  return std::nullopt;
}

template <typename Member>
std::optional<Decimal> to_base(Member unit, const Decimal& amount) {
  const std::optional<Decimal> f = factor(unit);
  return f ? Decimal::multiply(amount, *f) : amount;
}

template <typename Member>
std::optional<Decimal> from_base(Member unit, const Decimal& amount) {
  const std::optional<Decimal> f = factor(unit);
  return f ? Decimal::divide(amount, *f) : amount;
}

}  // namespace

std::optional<Unit> Unit::parse_unit_str(std::string_view text) {
  for (const UnitRow& row : unit_table) {
    if (row.text == text) return row.unit;
  }
  return std::nullopt;
}

std::string_view Unit::symbol() const {
  for (const UnitRow& row : unit_table) {
    if (row.unit == *this) return row.text;
  }
  return {};
}

std::optional<Decimal> to_grams(WeightUnit unit, const Decimal& amount) { return to_base(unit, amount); }
std::optional<Decimal> from_grams(WeightUnit unit, const Decimal& grams) { return from_base(unit, grams); }
std::optional<Decimal> to_meters(DistanceUnit unit, const Decimal& amount) { return to_base(unit, amount); }
std::optional<Decimal> from_meters(DistanceUnit unit, const Decimal& meters) { return from_base(unit, meters); }

bool operator==(const EvaluationValue& left, const EvaluationValue& right) {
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
  unicode::append_utf8(text, character);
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

#pragma once

// The types every module of the engine shares, and which none of them owns:
// the values an expression evaluates to, their units and why an evaluation
// can fail; the syntax of one line, which the parser builds and the evaluator
// walks; and the result format. Each stands under its own heading below. The
// behaviour lives with the modules that use them (parser, evaluator,
// result_format); here are the types, their texts and the unit tables.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "notebook/decimal.h"

namespace notebook::types {

// ---- Values, units and evaluation errors ----

enum class CurrencyUnit : std::uint8_t { Dollar, Euro, PoundSterling, Yen };
enum class WeightUnit : std::uint8_t { Kilogram, Gram, Pound };
enum class DistanceUnit : std::uint8_t { Kilometer, Meter, Mile };

// The currency signs, one row each: the unit's symbol, which the tokenizer
// also reads before an amount ("$5") and inside a unit suffix.
struct CurrencySign {
  std::string_view text;  // UTF-8
  CurrencyUnit unit;
};

inline constexpr std::array<CurrencySign, 4> currency_signs{{
    {"$", CurrencyUnit::Dollar},
    {"\u20ac", CurrencyUnit::Euro},
    {"\u00a3", CurrencyUnit::PoundSterling},
    {"\u00a5", CurrencyUnit::Yen},
}};

class Unit {
 public:
  constexpr Unit(CurrencyUnit unit) : member_(unit) {}
  constexpr Unit(WeightUnit unit) : member_(unit) {}
  constexpr Unit(DistanceUnit unit) : member_(unit) {}

  // Exactly one of "$", "€", "£", "¥", "kg", "g", "lb", "km", "m", "mi",
  // compared byte for byte.
  static std::optional<Unit> parse_unit_str(std::string_view text);
  std::string_view symbol() const;

  bool is_currency() const { return std::holds_alternative<CurrencyUnit>(member_); }
  const WeightUnit* weight() const { return std::get_if<WeightUnit>(&member_); }
  const DistanceUnit* distance() const { return std::get_if<DistanceUnit>(&member_); }

  friend bool operator==(const Unit&, const Unit&) = default;

 private:
  std::variant<CurrencyUnit, WeightUnit, DistanceUnit> member_;
};

// Conversions through the base units gram and meter; the base unit itself
// returns the amount unchanged. None when the result leaves the decimal range.
std::optional<Decimal> to_grams(WeightUnit unit, const Decimal& amount);
std::optional<Decimal> from_grams(WeightUnit unit, const Decimal& grams);
std::optional<Decimal> to_meters(DistanceUnit unit, const Decimal& amount);
std::optional<Decimal> from_meters(DistanceUnit unit, const Decimal& meters);

enum class ValueKind : std::uint8_t { Number, Percentage, Quantity };

// A plain number, a percentage held as its fraction (5% is 0.05), or an
// amount in a unit.
class EvaluationValue {
 public:
  static EvaluationValue number(const Decimal& value) { return {ValueKind::Number, value, CurrencyUnit::Dollar}; }
  static EvaluationValue percentage(const Decimal& fraction) {
    return {ValueKind::Percentage, fraction, CurrencyUnit::Dollar};
  }
  static EvaluationValue quantity(const Decimal& amount, Unit unit) { return {ValueKind::Quantity, amount, unit}; }

  ValueKind kind() const { return kind_; }
  // The number, the percentage's fraction or the quantity's amount.
  const Decimal& decimal() const { return decimal_; }
  // Meaningful for a quantity only.
  const Unit& unit() const { return unit_; }

  // The same kind and unit with another decimal.
  EvaluationValue with_decimal(const Decimal& value) const { return {kind_, value, unit_}; }

  // Same kind, the same unit for quantities, and equal decimals by value.
  friend bool operator==(const EvaluationValue& left, const EvaluationValue& right);

 private:
  EvaluationValue(ValueKind kind, const Decimal& value, Unit unit) : kind_(kind), decimal_(value), unit_(unit) {}

  ValueKind kind_;
  Decimal decimal_;
  Unit unit_;
};

class EvaluationError {
 public:
  enum class Kind : std::uint8_t {
    UnknownVariable,
    DivisionByZero,
    UnknownFunction,
    InvalidArgument,
    UnitMismatch,
    Invalid,
    UnsupportedSquare,
    Overflow,
  };

  static EvaluationError unknown_variable(std::string_view name) { return {Kind::UnknownVariable, name}; }
  static EvaluationError division_by_zero() { return {Kind::DivisionByZero, {}}; }
  static EvaluationError unknown_function(std::string_view name) { return {Kind::UnknownFunction, name}; }
  static EvaluationError invalid_argument(std::string_view text) { return {Kind::InvalidArgument, text}; }
  static EvaluationError unit_mismatch(const Unit& left, const Unit& right) {
    return {Kind::UnitMismatch, left.symbol(), right.symbol()};
  }
  static EvaluationError invalid(std::string_view text) { return {Kind::Invalid, text}; }
  static EvaluationError unsupported_square(const Unit& unit) { return {Kind::UnsupportedSquare, unit.symbol()}; }
  static EvaluationError overflow() { return {Kind::Overflow, {}}; }

  Kind kind() const { return kind_; }
  // What the error holds: the unknown name, the text, or the (left) unit text.
  const std::string& text() const { return text_; }
  // The message shown for the line.
  std::string fmt() const;

  friend bool operator==(const EvaluationError&, const EvaluationError&) = default;

 private:
  EvaluationError(Kind kind, std::string_view text, std::string_view other_text = {})
      : kind_(kind), text_(text), other_text_(other_text) {}

  Kind kind_;
  std::string text_;
  std::string other_text_;  // the right unit of a mismatch
};

using EvaluationResult = std::expected<EvaluationValue, EvaluationError>;

// ---- Syntax of one line ----

enum class BinaryOp : std::uint8_t { Add, Subtract, Multiply, Divide, Modulo, PercentOf, Convert };

enum class NodeKind : std::uint8_t { Number, Quantity, Variable, FunctionCall, Negate, Percent, Binary };

struct ExpressionNode {
  NodeKind kind;
  BinaryOp op = BinaryOp::Add;  // Binary only
  Decimal value;                // Number and Quantity, exactly as read
  std::string_view text;        // the unit text as typed (Quantity), the name (Variable, FunctionCall)
                                // or the target word (Binary Convert), within the parsed line's text
  std::optional<Unit> unit;     // Quantity and Convert: the unit that `text` names, read once by the parser
};

// An expression tree kept flat in postfix order: each node follows its
// operands and the root comes last. Number, Quantity and Variable take no
// operand; FunctionCall, Negate, Percent and Convert take one (a conversion's
// target word is its own text); the other binary operators take two. Flat
// storage keeps even 100,000-term chains free of recursion when the tree is
// built, walked or destroyed.
struct Expression {
  std::vector<ExpressionNode> postfix;
};

struct Statement {
  enum class Kind : std::uint8_t { Expression, Assignment };
  Kind kind = Kind::Expression;
  std::string_view name;  // the assigned variable (Assignment only), within the parsed line's text
  Expression expression;
};

class ParseError {
 public:
  enum class Kind : std::uint8_t {
    ExpectedExpression,
    UnexpectedToken,
    UnexpectedCharacter,
    InvalidNumber,
    MissingClosingParen,
    TooDeeplyNested,
  };

  static ParseError expected_expression() { return {Kind::ExpectedExpression, {}}; }
  // `at_end_of_input`: the token was the end of the line, which a line still
  // being typed may reach too early.
  static ParseError unexpected_token(std::string display_text, bool at_end_of_input = false) {
    return {Kind::UnexpectedToken, std::move(display_text), at_end_of_input};
  }
  static ParseError unexpected_character(char32_t character);
  static ParseError invalid_number(std::string text) { return {Kind::InvalidNumber, std::move(text)}; }
  static ParseError missing_closing_paren() { return {Kind::MissingClosingParen, {}}; }
  static ParseError too_deeply_nested() { return {Kind::TooDeeplyNested, {}}; }

  Kind kind() const { return kind_; }
  // The payload: the token's display text, the character in UTF-8, or the number text.
  const std::string& text() const { return text_; }
  // An UnexpectedToken that is the end of the line.
  bool at_end_of_input() const { return at_end_of_input_; }
  // The message shown for the line.
  std::string fmt() const;

  // Errors are equal when they are of one kind with one payload: the end of
  // the line shows as its display text, which no other token has.
  friend bool operator==(const ParseError& left, const ParseError& right) {
    return left.kind_ == right.kind_ && left.text_ == right.text_;
  }

 private:
  ParseError(Kind kind, std::string text, bool at_end_of_input = false)
      : kind_(kind), text_(std::move(text)), at_end_of_input_(at_end_of_input) {}

  Kind kind_;
  std::string text_;
  bool at_end_of_input_;
};

// ---- Result format ----

// The rounding modes keep the decimal's order: halfEven, halfUp, halfDown,
// down, up, floor, ceiling.
using NotebookRoundingMode = RoundingMode;

enum class NotebookThousandSeparator : std::uint8_t { None, Comma, Space };
enum class NotebookDecimalSeparator : std::uint8_t { Period, Comma };

struct NotebookResultFormat {
  std::uint32_t maximum_fraction_digits = 2;
  NotebookRoundingMode rounding_mode = NotebookRoundingMode::HalfEven;
  NotebookThousandSeparator thousand_separator = NotebookThousandSeparator::None;
  NotebookDecimalSeparator decimal_separator = NotebookDecimalSeparator::Period;

  friend bool operator==(const NotebookResultFormat&, const NotebookResultFormat&) = default;
};

}  // namespace notebook::types

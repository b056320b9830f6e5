/*
 * Evaluates built-in functions and constants by looking up their names in two small fixed tables.
 * Each function keeps its argument's kind and replaces only its decimal. Rounding treats a
 * percentage as whole percents, and the square root goes through binary64.
 */
#include "notebook/builtins.h"

#include <array>
#include <cmath>

namespace notebook::builtins {

namespace {

using types::EvaluationError;
using types::hundred;
using types::ValueKind;

// An integer rounding; a percentage is rounded as a whole percent.
EvaluationResult to_integer(const EvaluationValue& argument, RoundingMode mode) {
  const Decimal& d = argument.decimal();
  if (argument.kind() != ValueKind::Percentage) return argument.with_decimal(d.round_to(0, mode));
  // A percentage stored as 0.125 (12.5%) is scaled to 12.5, rounded half up to 13 and divided back
  // to 0.13. The scaling can overflow, which gives an overflow error.
  const std::optional<Decimal> percent = Decimal::multiply(d, hundred());
  if (!percent) return std::unexpected(EvaluationError::overflow());
  // A whole number divided by 100 is always exact.
  return argument.with_decimal(*Decimal::divide(percent->round_to(0, mode), hundred()));
}

EvaluationResult round(const EvaluationValue& argument) { return to_integer(argument, RoundingMode::HalfUp); }
EvaluationResult floor(const EvaluationValue& argument) { return to_integer(argument, RoundingMode::Floor); }
// Toward positive infinity.
EvaluationResult ceil(const EvaluationValue& argument) { return to_integer(argument, RoundingMode::Ceiling); }

EvaluationResult abs(const EvaluationValue& argument) {
  // A value at or above zero is returned unchanged, kind included.
  if (argument.decimal() < Decimal()) return argument.with_decimal(argument.decimal().abs());
  return argument;
}

EvaluationResult sqrt(const EvaluationValue& argument) {
  // A negative argument gives an invalid-argument error rather than a binary NaN.
  if (argument.decimal() < Decimal()) return std::unexpected(EvaluationError::invalid_argument("sqrt"));
  return argument.with_decimal(decimal_sqrt(argument.decimal()));
}

struct FunctionRow {
  std::string_view name;
  EvaluationResult (*apply)(const EvaluationValue&);
};

constexpr std::array<FunctionRow, 5> functions{{
    {"abs", abs},
    {"ceil", ceil},
    {"floor", floor},
    {"round", round},
    {"sqrt", sqrt},
}};

struct ConstantRow {
  std::string_view name;
  // Read like any number text: 28 fraction digits, the 29th rounding half up.
  std::string_view digits;
};

constexpr std::array<ConstantRow, 2> constants{{
    {"pi", "3.1415926535897932384626433832795"},
    {"e", "2.7182818284590452353602874713527"},
}};

}  // namespace

EvaluationResult apply_function(std::string_view name, const EvaluationValue& argument) {
  // Names are compared exactly, so `Round` is an unknown function.
  for (const FunctionRow& row : functions) {
    if (row.name == name) return row.apply(argument);
  }
  return std::unexpected(EvaluationError::unknown_function(name));
}

Decimal decimal_sqrt(const Decimal& value) {
  // The root of at most 2^96 lies below 2^48: it always converts back.
  return *Decimal::from_binary64(std::sqrt(value.to_binary64()));
}

std::optional<EvaluationValue> constant_value(std::string_view name) {
  for (const ConstantRow& row : constants) {
    // The digits are parsed again on each lookup, and the dereference depends on every table text
    // being a number that parses.
    if (row.name == name) return EvaluationValue::number(*Decimal::parse(row.digits));
  }
  return std::nullopt;
}

}  // namespace notebook::builtins

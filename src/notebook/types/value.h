#pragma once

// The values an expression evaluates to.

#include <cstdint>
#include <expected>

#include "notebook/decimal.h"
#include "notebook/types/errors.h"
#include "notebook/types/unit.h"

namespace notebook::types {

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

using EvaluationResult = std::expected<EvaluationValue, EvaluationError>;

// 100, the factor between a percentage's fraction and its percent.
const Decimal& hundred();

}  // namespace notebook::types

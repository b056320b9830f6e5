/*
 * Compares evaluation values and holds the shared constant 100.
 */
#include "notebook/types/value.h"

namespace notebook::types {

bool operator==(const EvaluationValue& left, const EvaluationValue& right) {
  // Numbers and percentages ignore unit_, so only quantities compare it.
  return left.kind_ == right.kind_ && left.decimal_ == right.decimal_ &&
         (left.kind_ != ValueKind::Quantity || left.unit_ == right.unit_);
}

const Decimal& hundred() {
  // Built on the first call and reused afterwards.
  static const Decimal value = Decimal::from_integer(100);
  return value;
}

}  // namespace notebook::types

#pragma once

// Arithmetic between two values: the kind of the result, the unit it keeps,
// when units are converted, and when they clash.

#include "notebook/types.h"

namespace notebook::evaluator {

using types::EvaluationResult;
using types::EvaluationValue;
using types::Unit;

EvaluationResult add(const EvaluationValue& left, const EvaluationValue& right);
EvaluationResult subtract(const EvaluationValue& left, const EvaluationValue& right);
EvaluationResult multiply(const EvaluationValue& left, const EvaluationValue& right);

// The right operand's decimal must not be zero: callers report division by
// zero before any unit rule applies.
EvaluationResult divide(const EvaluationValue& left, const EvaluationValue& right);
// Floored modulo on the raw decimals; the result takes the divisor's sign.
EvaluationResult modulo_values(const EvaluationValue& left, const EvaluationValue& right);
// `left as % of right`: the ratio as a percentage.
EvaluationResult percent_of(const EvaluationValue& left, const EvaluationValue& right);

// A weight or distance expressed in another unit of its kind.
EvaluationResult convert(const EvaluationValue& value, const Unit& target);

}  // namespace notebook::evaluator

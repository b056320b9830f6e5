#pragma once

// Evaluation of expressions, and the arithmetic between two values: the kind
// of the result, the unit it keeps, when units are converted, and when they
// clash.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/types/syntax.h"
#include "notebook/types/value.h"
#include "notebook/variable_map.h"

namespace notebook::evaluator {

using types::EvaluationResult;
using types::EvaluationValue;
using types::Expression;
using types::Unit;

// Values of one line that hide user variables of the same name (the
// notebook's `prev`, `sum` and `average`).
class LineContext {
 public:
  // The value of `name` on this line, or none when the context lacks it.
  virtual std::optional<EvaluationResult> find(std::string_view name) const = 0;

 protected:
  ~LineContext() = default;
};

class ExpressionEvaluator {
 public:
  explicit ExpressionEvaluator(const VariableMap& variables, const LineContext* context = nullptr)
      : variables_(variables), context_(context) {}

  // The value, or the first error met: operands before their node, a left
  // operand before the right one. The expression is as the parser builds it.
  // Changes nothing: one evaluator may serve several calls at once.
  EvaluationResult evaluate_expr(const Expression& expression) const;
  // The same with `operands` as the stack of values, whose memory it reuses.
  EvaluationResult evaluate_expr(const Expression& expression, std::vector<EvaluationValue>& operands) const;

 private:
  // A context value, else a variable, else a constant, else an unknown name.
  EvaluationResult lookup(std::string_view name) const;
  // A node without operands: a number, a quantity or a name.
  EvaluationResult evaluate_leaf(const types::ExpressionNode& node) const;

  const VariableMap& variables_;
  const LineContext* context_;
};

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

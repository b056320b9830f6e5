/*
 * Defines the arithmetic between numbers, percentages and quantities, and evaluates a parsed
 * expression's postfix nodes over an operand stack. The public operations choose the result kind
 * from the operand kinds and combine differing weight or distance units through grams or meters.
 * They also turn any out-of-range Decimal result into the overflow error. ExpressionEvaluator
 * resolves names through the line context, then user variables, then built-in constants. It sends
 * two-operand nodes through a table that a compile-time check keeps in BinaryOp order.
 */
#include "notebook/evaluator.h"

#include <array>
#include <vector>

#include "notebook/builtins.h"

namespace notebook::evaluator {

namespace {

using types::DistanceUnit;
using types::EvaluationError;
using types::ValueKind;
using types::WeightUnit;

using Checked = std::expected<Decimal, EvaluationError>;
using DecimalOperation = std::optional<Decimal> (*)(const Decimal&, const Decimal&);

// Decimal operations return none when they leave the range; that becomes the overflow error.
Checked checked(const std::optional<Decimal>& value) {
  if (!value) return std::unexpected(EvaluationError::overflow());
  return *value;
}

// A zero divisor is caught first, so it never shows up as overflow.
Checked quotient(const Decimal& dividend, const Decimal& divisor) {
  if (divisor.is_zero()) return std::unexpected(EvaluationError::division_by_zero());
  return checked(Decimal::divide(dividend, divisor));
}

EvaluationResult number(const Checked& value) {
  if (!value) return std::unexpected(value.error());
  return EvaluationValue::number(*value);
}

EvaluationResult percentage(const Checked& value) {
  if (!value) return std::unexpected(value.error());
  return EvaluationValue::percentage(*value);
}

EvaluationResult quantity(const Checked& value, const Unit& unit) {
  if (!value) return std::unexpected(value.error());
  return EvaluationValue::quantity(*value, unit);
}

// Weights convert among weights and distances among distances; money never.
bool convertible(const Unit& left, const Unit& right) {
  return (left.weight() && right.weight()) || (left.distance() && right.distance());
}

// The amount in grams or meters; `unit` is a weight or distance unit.
Checked to_base(const Unit& unit, const Decimal& amount) {
  if (const WeightUnit* weight = unit.weight()) return checked(types::to_grams(*weight, amount));
  return checked(types::to_meters(*unit.distance(), amount));
}

Checked from_base(const Unit& unit, const Checked& base) {
  if (!base) return base;
  if (const WeightUnit* weight = unit.weight()) return checked(types::from_grams(*weight, *base));
  return checked(types::from_meters(*unit.distance(), *base));
}

// The left error wins when both sides failed.
Checked apply(DecimalOperation operation, const Checked& left, const Checked& right) {
  if (!left) return left;
  if (!right) return right;
  return checked(operation(*left, *right));
}

EvaluationResult add_or_subtract(const EvaluationValue& left, const EvaluationValue& right,
                                 DecimalOperation operation) {
  const Decimal& l = left.decimal();
  const Decimal& r = right.decimal();
  const ValueKind lk = left.kind(), rk = right.kind();

  // With 10% held as 0.1, 200 + 10% is 200 + 20 = 220 and 200 - 10% is 180. A quantity on the left
  // keeps its unit.
  if (rk == ValueKind::Percentage && lk != ValueKind::Percentage) {
    // A percentage raises or lowers the left value by that share of itself.
    const Checked raised = apply(operation, l, checked(Decimal::multiply(l, r)));
    return lk == ValueKind::Quantity ? quantity(raised, left.unit()) : number(raised);
  }
  if (lk == ValueKind::Percentage && rk == ValueKind::Percentage) return percentage(checked(operation(l, r)));
  // Any other mix without two quantities gives a plain number, so a quantity plus a plain number
  // loses its unit.
  if (lk != ValueKind::Quantity || rk != ValueKind::Quantity) return number(checked(operation(l, r)));

  if (left.unit() == right.unit()) return quantity(checked(operation(l, r)), left.unit());
  if (!convertible(left.unit(), right.unit())) {
    return std::unexpected(EvaluationError::unit_mismatch(left.unit(), right.unit()));
  }
  // Differing convertible units are combined in grams or meters, and the result is given in the
  // left unit.
  const Checked base = apply(operation, to_base(left.unit(), l), to_base(right.unit(), r));
  return quantity(from_base(left.unit(), base), left.unit());
}

}  // namespace

EvaluationResult add(const EvaluationValue& left, const EvaluationValue& right) {
  return add_or_subtract(left, right, Decimal::add);
}

EvaluationResult subtract(const EvaluationValue& left, const EvaluationValue& right) {
  return add_or_subtract(left, right, Decimal::subtract);
}

EvaluationResult multiply(const EvaluationValue& left, const EvaluationValue& right) {
  const bool left_quantity = left.kind() == ValueKind::Quantity;
  const bool right_quantity = right.kind() == ValueKind::Quantity;
  if (left_quantity && right_quantity) {
    // Two quantities never multiply; equal units would make a square unit.
    if (left.unit() == right.unit()) return std::unexpected(EvaluationError::unsupported_square(left.unit()));
    return std::unexpected(EvaluationError::unit_mismatch(left.unit(), right.unit()));
  }
  // A percentage multiplies as its fraction, so 10% * 50 gives the number 5. A single quantity
  // operand passes its unit on.
  const Checked product = checked(Decimal::multiply(left.decimal(), right.decimal()));
  if (left_quantity) return quantity(product, left.unit());
  if (right_quantity) return quantity(product, right.unit());
  return number(product);
}

EvaluationResult divide(const EvaluationValue& left, const EvaluationValue& right) {
  if (left.kind() == ValueKind::Quantity) {
    if (right.kind() == ValueKind::Quantity) {
      return std::unexpected(EvaluationError::unit_mismatch(left.unit(), right.unit()));
    }
    const Checked q = quotient(left.decimal(), right.decimal());
    // Divided by a plain number, a quantity keeps its unit; divided by a percentage, it becomes a
    // plain number.
    return right.kind() == ValueKind::Number ? quantity(q, left.unit()) : number(q);
  }
  // Any other left side gives a plain number, even a number divided by a quantity.
  return number(quotient(left.decimal(), right.decimal()));
}

EvaluationResult modulo_values(const EvaluationValue& left, const EvaluationValue& right) {
  const Decimal& l = left.decimal();
  const Decimal& r = right.decimal();
  const Checked q = quotient(l, r);
  if (!q) return std::unexpected(q.error());
  // The quotient is floored, so the result takes the divisor's sign: -7 mod 3 is -7 - (-3 × 3) =
  // 2. Units are dropped.
  const Decimal floored = q->round_to(0, RoundingMode::Floor);
  return number(apply(Decimal::subtract, l, checked(Decimal::multiply(floored, r))));
}

EvaluationResult percent_of(const EvaluationValue& left, const EvaluationValue& right) {
  // Same-unit quantities, or any pair that is not two quantities, just divide the amounts:
  // percent_of with 50 and 200 gives the percentage 0.25.
  if (left.kind() != ValueKind::Quantity || right.kind() != ValueKind::Quantity || left.unit() == right.unit()) {
    return percentage(quotient(left.decimal(), right.decimal()));
  }
  if (!convertible(left.unit(), right.unit())) {
    return std::unexpected(EvaluationError::unit_mismatch(left.unit(), right.unit()));
  }
  // Differing weight or distance units are compared in grams or meters.
  const Checked l = to_base(left.unit(), left.decimal());
  const Checked r = to_base(right.unit(), right.decimal());
  if (!l) return std::unexpected(l.error());
  if (!r) return std::unexpected(r.error());
  return percentage(quotient(*l, *r));
}

EvaluationResult convert(const EvaluationValue& value, const Unit& target) {
  if (value.kind() != ValueKind::Quantity) {
    return std::unexpected(EvaluationError::invalid("source must be a quantity"));
  }
  if (!convertible(value.unit(), target)) {
    return std::unexpected(EvaluationError::unit_mismatch(value.unit(), target));
  }
  // The amount goes to grams or meters and then to the target unit, with each step checked for
  // overflow.
  return quantity(from_base(target, to_base(value.unit(), value.decimal())), target);
}

namespace {

using types::BinaryOp;
using types::ExpressionNode;
using types::NodeKind;

using Arithmetic = EvaluationResult (*)(const EvaluationValue&, const EvaluationValue&);

// The operations between two values, one row each in BinaryOp's order. A
// conversion takes a target word instead of a second value: it is applied as
// a node of one operand (see apply_unary), so it has no row.
struct ArithmeticRow {
  BinaryOp op;
  Arithmetic apply;
  bool tests_divisor;  // a zero right operand is reported before any unit rule applies
};

// apply_binary indexes this table by BinaryOp directly, so the row order must match the enum.
constexpr std::array<ArithmeticRow, 6> arithmetic{{
    {BinaryOp::Add, add, false},
    {BinaryOp::Subtract, subtract, false},
    {BinaryOp::Multiply, multiply, false},
    {BinaryOp::Divide, divide, true},
    {BinaryOp::Modulo, modulo_values, true},
    {BinaryOp::PercentOf, percent_of, true},
}};

// Breaks the build if a row is out of place or Convert does not directly follow the rows. This
// keeps apply_binary's index in range for every node it receives.
constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < arithmetic.size(); ++i) {
    if (static_cast<std::size_t>(arithmetic[i].op) != i) return false;
  }
  return static_cast<std::size_t>(BinaryOp::Convert) == arithmetic.size();
}
static_assert(rows_in_enum_order(), "one arithmetic row per BinaryOp before Convert, in order");

// How many operands a node takes from the stack; the parser builds a
// conversion with one.
std::size_t operand_count(const ExpressionNode& node) {
  switch (node.kind) {
    case NodeKind::Number:
    case NodeKind::Quantity:
    case NodeKind::Variable:
      return 0;
    case NodeKind::FunctionCall:
    case NodeKind::Negate:
    case NodeKind::Percent:
      return 1;
    case NodeKind::Binary:
      break;
  }
  // A conversion holds its target in the node, so it takes one operand.
  return node.op == BinaryOp::Convert ? 1 : 2;
}

// d ÷ 100: exact with two more fraction digits where they fit; a zero
// quotient is positive.
Checked hundredth(const Decimal& d) {
  // E.g. 12.5 (coefficient 125, scale 1) becomes coefficient 125 at scale 3, that is 0.125, with
  // no rounding. Past max_scale, a checked division is used instead.
  if (d.scale() + 2 <= Decimal::max_scale)
    return *Decimal::from_parts(d.is_negative() && !d.is_zero(), d.coefficient(), d.scale() + 2);
  return checked(Decimal::divide(d, types::hundred()));
}

// A function call, a negation, a percentage or a conversion of `operand`.
EvaluationResult apply_unary(const ExpressionNode& node, const EvaluationValue& operand) {
  if (node.kind == NodeKind::FunctionCall) return builtins::apply_function(node.text, operand);
  // Negation keeps the kind and the unit.
  if (node.kind == NodeKind::Negate) return operand.with_decimal(operand.decimal().negated());
  if (node.kind == NodeKind::Percent) return percentage(hundredth(operand.decimal()));
  // A conversion, whose target word is the node's own text.
  if (!node.unit) return std::unexpected(EvaluationError::invalid(node.text));
  return convert(operand, *node.unit);
}

EvaluationResult apply_binary(BinaryOp op, const EvaluationValue& left, const EvaluationValue& right) {
  const ArithmeticRow& row = arithmetic[static_cast<std::size_t>(op)];
  // Division, modulo and percent-of test for a zero right operand before any unit rule. So a
  // quantity divided by a zero quantity reports division by zero, not a unit mismatch.
  if (row.tests_divisor && right.decimal().is_zero()) return std::unexpected(EvaluationError::division_by_zero());
  return row.apply(left, right);
}

}  // namespace

// Context words come first: where prev, sum or average has a value, it hides a user variable of
// that name. Variables in turn hide built-in constants.
EvaluationResult ExpressionEvaluator::lookup(std::string_view name) const {
  if (context_) {
    if (std::optional<EvaluationResult> value = context_->find(name)) return *value;
  }
  if (const EvaluationValue* found = variables_.find(name)) return *found;
  if (std::optional<EvaluationValue> constant = builtins::constant_value(name)) return *constant;
  return std::unexpected(EvaluationError::unknown_variable(name));
}

EvaluationResult ExpressionEvaluator::evaluate_leaf(const ExpressionNode& node) const {
  if (node.kind == NodeKind::Number) return EvaluationValue::number(node.value);
  if (node.kind == NodeKind::Variable) return lookup(node.text);
  // The remaining leaf is a quantity, which needs a resolved unit.
  if (!node.unit) return std::unexpected(EvaluationError::invalid(node.text));
  return EvaluationValue::quantity(node.value, *node.unit);
}

// Uses a fresh stack for each call; the other overload lets a caller reuse one across lines.
EvaluationResult ExpressionEvaluator::evaluate_expr(const Expression& expression) const {
  std::vector<EvaluationValue> operands;
  return evaluate_expr(expression, operands);
}

EvaluationResult ExpressionEvaluator::evaluate_expr(const Expression& expression,
                                                    std::vector<EvaluationValue>& operands) const {
  // The postfix order is the evaluation order: operands first, left before right.
  operands.clear();
  // The stack never holds more values than there are nodes, so one reservation covers the whole
  // walk.
  operands.reserve(expression.postfix.size());
  for (const ExpressionNode& node : expression.postfix) {
    const std::size_t count = operand_count(node);
    // For 2 + 3 * 4, the postfix 2 3 4 * + runs as [2], [2 3], [2 3 4], [2 12], [14].
    EvaluationResult value = count == 0   ? evaluate_leaf(node)
                             : count == 1 ? apply_unary(node, operands.back())
                                          : apply_binary(node.op, operands[operands.size() - 2], operands.back());
    // The first failing node ends the walk with its error.
    if (!value) return value;
    if (count == 0) {
      operands.push_back(*value);
      continue;
    }
    // A binary node drops its right operand and writes the result over the left one; a unary node
    // overwrites its operand.
    if (count == 2) operands.pop_back();
    operands.back() = *value;
  }
  return operands.back();
}

}  // namespace notebook::evaluator

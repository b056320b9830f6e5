#pragma once

// The syntax of one line, which the parser builds and the evaluator walks.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "notebook/decimal.h"
#include "notebook/types/unit.h"

namespace notebook::types {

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

}  // namespace notebook::types

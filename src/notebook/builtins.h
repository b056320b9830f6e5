#pragma once

// The built-in functions and constants.

#include <optional>
#include <string_view>

#include "notebook/decimal.h"
#include "notebook/types/value.h"

namespace notebook::builtins {

using types::EvaluationResult;
using types::EvaluationValue;

// `round`, `floor`, `ceil`, `sqrt` or `abs` of an evaluated argument; any
// other name is an unknown function.
EvaluationResult apply_function(std::string_view name, const EvaluationValue& argument);

// The square root of a decimal not below zero, through binary64: it shows
// the digits of the binary result, not those of the exact root.
Decimal decimal_sqrt(const Decimal& value);

// `pi` or `e`, compared exactly.
std::optional<EvaluationValue> constant_value(std::string_view name);

}  // namespace notebook::builtins

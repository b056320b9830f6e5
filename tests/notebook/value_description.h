#pragma once

// A value as the engine's test tables write it: "number 5", "percentage 10",
// "quantity 5000 g".

#include <string>

#include "notebook/types/unit.h"
#include "notebook/types/value.h"

namespace notebook::testing {

// `exact` keeps the decimal's digits as held (trailing zeros included).
inline std::string describe(const types::EvaluationValue& value, bool exact) {
  const std::string decimal = exact ? value.decimal().to_string() : value.decimal().normalized().to_string();
  switch (value.kind()) {
    case types::ValueKind::Number:
      return "number " + decimal;
    case types::ValueKind::Percentage:
      return "percentage " + decimal;
    case types::ValueKind::Quantity:
      return "quantity " + decimal + " " + std::string(value.unit().symbol());
  }
  return "?";
}

}  // namespace notebook::testing

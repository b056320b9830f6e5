#pragma once

// How results are written: fraction digits, rounding and separators.

#include <cstdint>

#include "notebook/decimal.h"

namespace notebook::types {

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

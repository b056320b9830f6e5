#pragma once

// Decimals written as text in test tables.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "notebook/decimal.h"

namespace notebook::testing {

// Number text as the tokenizer hands it over, plus an optional leading "-"
// that negates the parsed value (parse itself takes no sign). A text that
// does not parse fails the calling test and yields a zero.
inline Decimal dec(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const std::optional<Decimal> parsed = Decimal::parse(text);
  if (!parsed) {
    ADD_FAILURE() << "test input is not a decimal: " << text;
    return Decimal{};
  }
  return negative ? parsed->negated() : *parsed;
}

// "none" stands for a missing result in the tables.
inline std::string exact_text(const std::optional<Decimal>& value) { return value ? value->to_string() : "none"; }
inline std::string value_text(const std::optional<Decimal>& value) {
  return value ? value->normalized().to_string() : "none";
}

}  // namespace notebook::testing

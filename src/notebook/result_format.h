#pragma once

// Values written as result text under the user's format, and the format read
// from its JSON form with the typed reader's error texts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "notebook/decimal.h"
#include "notebook/json_reader.h"
#include "notebook/types/result_format.h"
#include "notebook/types/value.h"

namespace notebook::result_format {

using types::EvaluationValue;
using types::NotebookResultFormat;

// Sign, grouped integer digits, separator and fraction digits; no padding.
std::string format_decimal(const Decimal& value, const NotebookResultFormat& format);

// The result column's text. None for a percentage whose hundredfold leaves
// the decimal range.
std::optional<std::string> format_value(const EvaluationValue& value, const NotebookResultFormat& format);

// The object form (known keys in ascending byte order, others skipped) or the
// array form (the fields in order, at most four); else the reader's error text.
std::expected<NotebookResultFormat, std::string> result_format_from_json(const json::Value& value);

// The command argument "resultFormat": none when absent or null.
std::expected<std::optional<NotebookResultFormat>, std::string> optional_result_format_from_arg(
    const json::Value& arguments);

}  // namespace notebook::result_format

#pragma once

// Values written as result text under the user's format, and the format read
// from its JSON form with the JSON reader's error texts.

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

// A JSON integer from 0 to 4294967295, else the reader's error text: an
// integer of any other value, however many digits it has, is out of range.
std::expected<std::uint32_t, std::string> u32_from_json(const json::Value& value);

// How the JSON reader names a value in its error texts: "null",
// "boolean `true`", "integer `-1`", "floating point `2.0`", "string \"a\"",
// "sequence", "map". An integer is described by its digits as written.
std::string describe_json_value(const json::Value& value);

}  // namespace notebook::result_format

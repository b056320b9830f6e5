#pragma once

// A whole notebook text to one evaluated line per text line, carrying the
// user variables, the last value (`prev`) and the current block (`sum`,
// `average`) from line to line.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/decimal.h"
#include "notebook/types/result_format.h"
#include "notebook/types/value.h"

namespace notebook::engine {

using types::EvaluationError;
using types::EvaluationResult;
using types::EvaluationValue;
using types::NotebookResultFormat;

enum class LineKind : std::uint8_t { Empty, Comment, Expression, Assignment, Error };

// The user-variable names visible on a line, sorted by their bytes. Lines
// that see the same names share one list.
using VariableNames = std::shared_ptr<const std::vector<std::string>>;

// The notebook text whose lines an evaluation views. It takes a string that
// outlives the evaluation, a string view or a literal, but never a temporary
// string: `evaluate(std::string(text), ...)` would leave every line's source
// pointing into freed memory once the statement ends, so it does not compile.
class DocumentView {
 public:
  constexpr DocumentView(std::string_view text) : text_(text) {}
  constexpr DocumentView(const char* text) : text_(text) {}
  DocumentView(const std::string& text) : text_(text) {}
  DocumentView(std::string&&) = delete;

  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

struct EvaluatedLine {
  std::uint64_t id = 0;
  std::uint64_t line_number = 0;
  std::string_view source;  // the raw line, within the evaluated document
  LineKind kind = LineKind::Empty;
  std::string assigned_name;  // Assignment only
  std::optional<std::string> result_text;
  std::optional<std::string> message;
  VariableNames available_variables;  // none on the lines a LineSink receives
};

struct NotebookEvaluation {
  std::vector<EvaluatedLine> lines;
};

// Receives the lines of one evaluation pass in text order, each as soon as it
// is evaluated, while the document is still in view. The pass keeps no
// variable lists: a sink that needs them builds them from `new_name`.
class LineSink {
 public:
  // Once, before any line: how many lines the pass will hand over.
  virtual void begin(std::uint64_t line_count) = 0;
  // `new_name`: the line assigned a name that no earlier line assigned (its
  // `assigned_name`), so every later line sees one name more.
  virtual void take(EvaluatedLine&& line, bool new_name) = 0;

 protected:
  ~LineSink() = default;
};

class NotebookEngine {
 public:
  explicit NotebookEngine(const NotebookResultFormat& format) : result_format(format) {}

  // Never fails: each line's problem becomes its message. The lines' sources
  // are views into `document`, which must outlive the evaluation.
  NotebookEvaluation evaluate(DocumentView document, std::optional<std::uint64_t> active_line) const;

  // The same pass, handing each line to `sink` instead of keeping it. Its
  // cost is linear in the document: no line gets a list of names.
  void evaluate_lines(DocumentView document, std::optional<std::uint64_t> active_line, LineSink& sink) const;

  NotebookResultFormat result_format;
};

// The block total typed after the block's values: all percentages give a
// percentage, no quantity a number, quantities of one unit that quantity,
// anything else a number. `values` is not empty.
EvaluationValue aggregate_value(const Decimal& total, std::span<const EvaluationValue> values);

// None for an empty block; the Overflow error when the total leaves the range.
std::optional<EvaluationResult> average_of(std::span<const EvaluationValue> values);

// True when the line being typed ends with the unknown name it reports, so
// the name is most likely still being typed.
bool should_suppress_eval_error(const EvaluationError& error, std::string_view code, bool being_typed);

}  // namespace notebook::engine

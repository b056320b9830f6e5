/*
 * Evaluates a notebook text in one pass: evaluate_lines splits it at newlines, an Evaluation
 * parses and evaluates each line with reused buffers, and each finished line goes straight to a
 * LineSink. Evaluation owns the user variables and a RunningContext, which holds the last
 * successful value and a Block of the values since the last blank line. The evaluator consults
 * that context before the variables. LineCollector, the sink behind evaluate(), gives each line
 * the sorted names assigned above it. A line that fails records nothing, so prev and the block
 * skip it.
 */
#include "notebook/engine.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "notebook/byte_scan.h"
#include "notebook/comment.h"
#include "notebook/evaluator.h"
#include "notebook/parser.h"
#include "notebook/result_format.h"

namespace notebook::engine {

namespace {

using types::CurrencyUnit;
using types::ParseError;
using types::Statement;
using types::Unit;
using types::ValueKind;

// The values since the last blank line, kept as a running total and what
// typing that total needs: the same additions in the same order as adding
// the whole block up again, without its cost.
class Block {
 public:
  // Once an addition leaves the range, the total stays none for the rest of the block. The unit
  // check reads count_ before first_unit_ is set, so the first value sets the unit the rest must
  // match, and a later plain number clears the flag.
  void add(const EvaluationValue& value) {
    if (total_) total_ = Decimal::add(*total_, value.decimal());
    const bool quantity = value.kind() == ValueKind::Quantity;
    all_percentages_ = all_percentages_ && value.kind() == ValueKind::Percentage;
    quantities_of_one_unit_ = quantities_of_one_unit_ && quantity && (count_ == 0 || value.unit() == first_unit_);
    if (count_ == 0) first_unit_ = value.unit();
    ++count_;
  }

  bool empty() const { return count_ == 0; }

  // Percentages are tested first. An empty block would therefore type as a percentage, so callers
  // check empty() beforehand.
  EvaluationValue typed(const Decimal& total) const {
    if (all_percentages_) return EvaluationValue::percentage(total);
    if (quantities_of_one_unit_) return EvaluationValue::quantity(total, first_unit_);
    return EvaluationValue::number(total);
  }

  EvaluationResult sum() const {
    if (!total_) return std::unexpected(EvaluationError::overflow());
    return typed(*total_);
  }

  // E.g. 10% and 20% total 30% and average 15%, still typed as a percentage.
  EvaluationResult average() const {
    if (!total_) return std::unexpected(EvaluationError::overflow());
    const auto count = Decimal::from_parts(false, count_, 0);
    return typed(*Decimal::divide(*total_, *count));  // a division by a count >= 1 stays in range
  }

 private:
  std::optional<Decimal> total_ = Decimal();  // none once it left the range
  std::uint64_t count_ = 0;
  bool all_percentages_ = true;
  bool quantities_of_one_unit_ = true;
  Unit first_unit_ = CurrencyUnit::Dollar;
};

// Adds the values in the same order as the running block, so a one-off aggregate matches what the
// block would have produced.
Block block_of(std::span<const EvaluationValue> values) {
  Block block;
  for (const EvaluationValue& value : values) block.add(value);
  return block;
}

// The running state of one call: `prev` and the block, which hide user
// variables of the same name on the lines where they exist.
class RunningContext final : public evaluator::LineContext {
 public:
  std::optional<EvaluationResult> find(std::string_view name) const override;

  void record(const EvaluationValue& value) {
    last_ = value;
    block_.add(value);
  }
  void end_block() { block_ = Block(); }

  // Each context word's value on this line; none where it does not exist (no
  // value yet, or an empty block).
  std::optional<EvaluationResult> prev() const {
    if (!last_) return std::nullopt;
    return *last_;
  }
  std::optional<EvaluationResult> sum() const {
    if (block_.empty()) return std::nullopt;
    return block_.sum();
  }
  std::optional<EvaluationResult> average() const {
    if (block_.empty()) return std::nullopt;
    return block_.average();
  }

 private:
  std::optional<EvaluationValue> last_;
  Block block_;
};

struct ContextWord {
  std::string_view name;
  std::optional<EvaluationResult> (RunningContext::*value)() const;
};

constexpr std::array<ContextWord, 3> context_words{{
    {"prev", &RunningContext::prev},
    {"sum", &RunningContext::sum},
    {"average", &RunningContext::average},
}};

// None means the lookup falls through to user variables; e.g. `sum` just after a blank line finds
// a variable named sum.
std::optional<EvaluationResult> RunningContext::find(std::string_view name) const {
  for (const ContextWord& word : context_words) {
    if (word.name == name) return (this->*word.value)();
  }
  return std::nullopt;
}

// A line still being typed stays silent on errors that only mean "not
// finished yet".
bool is_unfinished(const ParseError& error) {
  // A missing operand or parenthesis can still come later. An unexpected token counts as
  // unfinished only at the end of the input.
  switch (error.kind()) {
    case ParseError::Kind::ExpectedExpression:
    case ParseError::Kind::MissingClosingParen:
      return true;
    case ParseError::Kind::UnexpectedToken:
      return error.at_end_of_input();
    default:
      return false;
  }
}

// Builds a new list because earlier lines still share the old one; inserting b into [a, c] gives
// [a, b, c].
VariableNames with_name(const VariableNames& names, const std::string& name) {
  auto extended = std::make_shared<std::vector<std::string>>();
  extended->reserve(names->size() + 1);
  const auto position = std::lower_bound(names->begin(), names->end(), name);
  extended->insert(extended->end(), names->begin(), position);
  extended->push_back(name);
  extended->insert(extended->end(), position, names->end());
  return extended;
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One pass over the lines, holding the call's running state.
class Evaluation {
 public:
  explicit Evaluation(const NotebookResultFormat& format) : format_(format) {}

  // True when the line assigned a name that no earlier line assigned.
  bool evaluate_line(EvaluatedLine& line, bool being_typed) {
    // A comment-only line keeps the block going; only a blank line starts a new one.
    const comment::SplitSource split = comment::split_source(line.source);
    const std::string_view code = quorvell::utf8::trim_white_space(split.code);
    if (code.empty()) {
      line.kind = split.comment ? LineKind::Comment : LineKind::Empty;
      if (!split.comment) context_.end_block();
      return false;
    }

    if (const std::expected<void, ParseError> parsed = parser::ExpressionParser::parse(code, tokens_, statement_);
        !parsed) {
      // A line still being typed is left an Expression with neither result nor message.
      if (being_typed && is_unfinished(parsed.error())) {
        line.kind = LineKind::Expression;
      } else {
        fail(line, parsed.error().fmt());
      }
      return false;
    }

    const EvaluationResult value = evaluator_.evaluate_expr(statement_.expression, operands_);
    if (!value) {
      if (should_suppress_eval_error(value.error(), code, being_typed)) {
        line.kind = LineKind::Expression;
      } else {
        fail(line, value.error().fmt());
      }
      return false;
    }
    std::optional<std::string> text = result_format::format_value(*value, format_);
    if (!text) {
      fail(line, EvaluationError::overflow().fmt());
      return false;
    }

    line.result_text = std::move(*text);
    // Recorded before the kind check, so an assignment's value also becomes prev and joins the
    // block.
    context_.record(*value);
    if (statement_.kind != Statement::Kind::Assignment) {
      line.kind = LineKind::Expression;
      return false;
    }
    line.kind = LineKind::Assignment;
    line.assigned_name = statement_.name;
    return variables_.insert_or_assign(statement_.name, *value);
  }

 private:
  static void fail(EvaluatedLine& line, std::string message) {
    line.kind = LineKind::Error;
    line.message = std::move(message);
  }

  const NotebookResultFormat& format_;
  // Each line's tokens, statement and operand stack, in buffers kept from
  // line to line.
  parser::TokenList tokens_;
  Statement statement_;
  std::vector<EvaluationValue> operands_;
  evaluator::VariableMap variables_;
  RunningContext context_;
  // Built from variables_ and context_, so it must be declared after them, because members are
  // constructed in declaration order.
  const evaluator::ExpressionEvaluator evaluator_{variables_, &context_};
};

// Keeps every line, giving each the sorted names the lines before it assigned.
class LineCollector final : public LineSink {
 public:
  explicit LineCollector(NotebookEvaluation& evaluation) : evaluation_(evaluation) {}

  void begin(std::uint64_t line_count) override { evaluation_.lines.reserve(line_count); }

  void take(EvaluatedLine&& line, bool new_name) override {
    // The list is taken before this line's own name is added, so `x = 1` does not list x but the
    // next line does. Lines between new names share one list.
    line.available_variables = names_;
    if (new_name) names_ = with_name(names_, line.assigned_name);
    evaluation_.lines.push_back(std::move(line));
  }

 private:
  NotebookEvaluation& evaluation_;
  VariableNames names_ = std::make_shared<const std::vector<std::string>>();
};

}  // namespace

NotebookEvaluation NotebookEngine::evaluate(DocumentView document, std::optional<std::uint64_t> active_line) const {
  NotebookEvaluation evaluation;
  LineCollector collector(evaluation);
  evaluate_lines(document, active_line, collector);
  return evaluation;
}

void NotebookEngine::evaluate_lines(DocumentView document, std::optional<std::uint64_t> active_line,
                                    LineSink& sink) const {
  const std::string_view text = document.text();
  // A non-empty text has one more line than it has newlines, so a trailing newline yields a final
  // empty line. An empty text still gets begin(0).
  const std::uint64_t line_count = text.empty() ? 0 : static_cast<std::uint64_t>(byte_scan::count(text, '\n')) + 1;
  sink.begin(line_count);
  if (line_count == 0) return;
  // An out-of-range active_line falls back to the last line. Only the active line can count as
  // typed, and only if an index was given or the text lacks a final newline. With no index, text
  // ending in y after a newline treats y as typed, while text ending in a newline treats no line
  // as typed.
  const bool active_given = active_line && *active_line < line_count;
  const std::uint64_t active = active_given ? *active_line : line_count - 1;
  const bool editing = active_given || text.back() != '\n';

  Evaluation pass(result_format);
  std::size_t start = 0;
  for (std::uint64_t id = 0; id < line_count; ++id) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    EvaluatedLine line;
    line.id = id;
    line.line_number = id + 1;
    line.source = text.substr(start, end - start);
    const bool new_name = pass.evaluate_line(line, editing && id == active);
    sink.take(std::move(line), new_name);
    start = end + 1;
  }
}

EvaluationValue aggregate_value(const Decimal& total, std::span<const EvaluationValue> values) {
  return block_of(values).typed(total);
}

std::optional<EvaluationResult> average_of(std::span<const EvaluationValue> values) {
  if (values.empty()) return std::nullopt;
  return block_of(values).average();
}

// Walks back over the trailing name characters. If there are none, or the run starts with a digit
// as in 3km, the error shows. Otherwise the error is hidden when the code ends with the reported
// name, as in `total * pri` typed on the way to price.
bool should_suppress_eval_error(const EvaluationError& error, std::string_view code, bool being_typed) {
  if (!being_typed || error.kind() != EvaluationError::Kind::UnknownVariable) return false;
  const std::string_view trimmed = quorvell::utf8::trim_white_space(code);
  std::size_t run = trimmed.size();
  while (run > 0 && is_name_char(trimmed[run - 1])) --run;
  if (run == trimmed.size() || is_digit(trimmed[run])) return false;
  return trimmed.ends_with(error.text());
}

}  // namespace notebook::engine

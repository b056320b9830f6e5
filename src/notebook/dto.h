#pragma once

// The reply of `evaluate_notebook` and its exact, compact JSON text; and the
// same reply in its transport form, whose size is linear in the notebook.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/engine.h"
#include "notebook/types/result_format.h"

namespace notebook::dto {

using engine::DocumentView;
using engine::LineKind;
using engine::VariableNames;

struct LineKindDto {
  LineKind type = LineKind::Empty;
  std::string name;  // the assigned variable (Assignment only)

  // {"type":"assignment","name":"x"}, or a one-key object for the other kinds.
  static void serialize(const LineKindDto& kind, std::string& out);
};

struct EvaluatedLineDto {
  std::uint64_t id = 0;
  std::uint64_t line_number = 0;
  std::string_view source;  // within the evaluated document
  LineKindDto kind;
  std::optional<std::string> result_text;
  std::optional<std::string> message;
  VariableNames available_variables;

  static EvaluatedLineDto from(engine::EvaluatedLine&& line);
  // The seven keys in their fixed order; absent texts as null.
  static void serialize(const EvaluatedLineDto& line, std::string& out);
};

struct NotebookEvaluationDto {
  std::vector<EvaluatedLineDto> lines;
};

// Evaluates with the given format, or the default one. The reply's sources
// are views into `document`, which must outlive it: a temporary string is
// refused (see DocumentView).
NotebookEvaluationDto evaluate_to_dto(DocumentView document, std::optional<std::uint64_t> active_line_index,
                                      const std::optional<types::NotebookResultFormat>& result_format);

// "availableVariables":[...]
void write_available_variables(const VariableNames& names, std::string& out);

// {"lines":[...]}: no white space, UTF-8, only quotes, backslashes and
// control characters escaped.
std::string evaluation_reply_body(const NotebookEvaluationDto& reply);

// The same text for evaluate_to_dto (document, active_line_index,
// result_format), evaluated and written in one pass, without the lines
// kept in between.
std::string evaluation_reply_body(DocumentView document, std::optional<std::uint64_t> active_line_index,
                                  const std::optional<types::NotebookResultFormat>& result_format);

// The transport form of the reply of evaluate_to_dto (document,
// active_line_index, result_format), evaluated and written in one pass; its
// size and the work to write it are linear in the notebook. The wire
// contract, which web/src/host/evaluationTransport.ts decodes:
//
//   {"lines":[LINE,...],"variables":[["NAME",FROM],...]}
//
// - "lines": one object per line, in line order, exactly as in the reply
//   body but without its "availableVariables" key: "id", "lineNumber",
//   "source", "kind", "resultText", "message", written the same way.
// - "variables": every name that any line lists, once each, in the order of
//   "availableVariables" (ascending by bytes). FROM is the id of the first
//   line that lists it, the line after the one that first assigned it; every
//   later line lists it too.
// So a line's "availableVariables" are the names of "variables" whose FROM is
// at most its id, in the order given. Strings and integers are written as in
// the reply body; no white space.
std::string evaluation_transport_body(DocumentView document, std::optional<std::uint64_t> active_line_index,
                                      const std::optional<types::NotebookResultFormat>& result_format);

}  // namespace notebook::dto

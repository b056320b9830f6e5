// Compiled by the tests, never linked. With REPLY_FROM_TEMPORARY or
// ENGINE_FROM_TEMPORARY it must not compile: the evaluation's sources would
// view a string destroyed at the end of its statement, and reading them
// afterwards reads freed memory. Without either, the same lines keep the
// document in a variable and compile, which shows that the refusal is the
// temporary's and nothing else's.
#include <cstddef>
#include <optional>
#include <string>

#include "notebook/dto.h"
#include "notebook/engine.h"

std::string reply_body(const char* text) {
#ifdef REPLY_FROM_TEMPORARY
  const auto reply = notebook::dto::evaluate_to_dto(std::string(text), std::nullopt, std::nullopt);
#else
  const std::string document(text);
  const auto reply = notebook::dto::evaluate_to_dto(document, std::nullopt, std::nullopt);
#endif
  return notebook::dto::evaluation_reply_body(reply);
}

std::size_t first_source_size(const char* text) {
  const notebook::engine::NotebookEngine engine({});
#ifdef ENGINE_FROM_TEMPORARY
  const auto evaluation = engine.evaluate(std::string(text), std::nullopt);
#else
  const std::string document(text);
  const auto evaluation = engine.evaluate(document, std::nullopt);
#endif
  return evaluation.lines.empty() ? 0 : evaluation.lines.front().source.size();
}

#include "notebook/dto.h"

#include <charconv>

namespace notebook::dto {

namespace {

constexpr std::string_view kind_names[] = {"empty", "comment", "expression", "assignment", "error"};

// Only quotation marks, backslashes and control characters are escaped;
// everything else, non-ASCII included, goes out as its UTF-8 bytes.
void write_string(std::string_view text, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    out.push_back('\\');
    switch (c) {
      case '"':
      case '\\':
        out.push_back(static_cast<char>(c));
        break;
      case '\b':
        out.push_back('b');
        break;
      case '\t':
        out.push_back('t');
        break;
      case '\n':
        out.push_back('n');
        break;
      case '\f':
        out.push_back('f');
        break;
      case '\r':
        out.push_back('r');
        break;
      default:
        out.append("u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text, plain_from);
  out.push_back('"');
}

void write_integer(std::uint64_t value, std::string& out) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void write_optional_string(const std::optional<std::string>& text, std::string& out) {
  if (text) {
    write_string(*text, out);
  } else {
    out.append("null");
  }
}

// Everything of a line object but its variable list, without the closing
// brace.
void write_line_fields(const EvaluatedLineDto& line, std::string& out) {
  out.append("{\"id\":");
  write_integer(line.id, out);
  out.append(",\"lineNumber\":");
  write_integer(line.line_number, out);
  out.append(",\"source\":");
  write_string(line.source, out);
  out.append(",\"kind\":");
  LineKindDto::serialize(line.kind, out);
  out.append(",\"resultText\":");
  write_optional_string(line.result_text, out);
  out.append(",\"message\":");
  write_optional_string(line.message, out);
}

// The variable list last written; lines that see the same names share one
// list, so that it is written once and copied after.
class VariablesCache {
 public:
  void write(const VariableNames& names, std::string& out) {
    if (!filled_ || names.get() != names_) {
      names_ = names.get();
      filled_ = true;
      json_.clear();
      write_available_variables(names, json_);
    }
    out.append(json_);
  }

 private:
  const std::vector<std::string>* names_ = nullptr;
  bool filled_ = false;
  std::string json_;
};

void write_line(const EvaluatedLineDto& line, VariablesCache& variables, std::string& out) {
  write_line_fields(line, out);
  out.push_back(',');
  variables.write(line.available_variables, out);
  out.push_back('}');
}

// A size that the reply rarely outgrows, so that it is written into one buffer.
std::size_t estimated_size(const NotebookEvaluationDto& reply) {
  std::size_t size = 16;
  const std::vector<std::string>* last_names = nullptr;
  std::size_t names_size = 0;
  for (const EvaluatedLineDto& line : reply.lines) {
    if (line.available_variables.get() != last_names) {
      last_names = line.available_variables.get();
      names_size = 0;
      for (const std::string& name : *last_names) names_size += name.size() + 3;
    }
    size += 128 + line.source.size() + names_size + line.kind.name.size() +
            (line.result_text ? line.result_text->size() : 0) + (line.message ? line.message->size() : 0);
  }
  return size;
}

}  // namespace

void LineKindDto::serialize(const LineKindDto& kind, std::string& out) {
  out.append("{\"type\":\"");
  out.append(kind_names[static_cast<std::size_t>(kind.type)]);
  out.push_back('"');
  if (kind.type == LineKind::Assignment) {
    out.append(",\"name\":");
    write_string(kind.name, out);
  }
  out.push_back('}');
}

EvaluatedLineDto EvaluatedLineDto::from(engine::EvaluatedLine&& line) {
  return {line.id,
          line.line_number,
          line.source,
          {line.kind, std::move(line.assigned_name)},
          std::move(line.result_text),
          std::move(line.message),
          std::move(line.available_variables)};
}

void EvaluatedLineDto::serialize(const EvaluatedLineDto& line, std::string& out) {
  VariablesCache variables;
  write_line(line, variables, out);
}

void write_available_variables(const VariableNames& names, std::string& out) {
  out.append("\"availableVariables\":[");
  if (names) {
    for (std::size_t i = 0; i < names->size(); ++i) {
      if (i > 0) out.push_back(',');
      write_string((*names)[i], out);
    }
  }
  out.push_back(']');
}

NotebookEvaluationDto evaluate_to_dto(DocumentView document, std::optional<std::uint64_t> active_line_index,
                                      const std::optional<types::NotebookResultFormat>& result_format) {
  const engine::NotebookEngine engine(result_format.value_or(types::NotebookResultFormat{}));
  engine::NotebookEvaluation evaluation = engine.evaluate(document, active_line_index);
  NotebookEvaluationDto reply;
  reply.lines.reserve(evaluation.lines.size());
  for (engine::EvaluatedLine& line : evaluation.lines) reply.lines.push_back(EvaluatedLineDto::from(std::move(line)));
  return reply;
}

std::string evaluation_reply_body(const NotebookEvaluationDto& reply) {
  std::string body;
  body.reserve(estimated_size(reply));
  body.append("{\"lines\":[");
  VariablesCache variables;
  for (std::size_t i = 0; i < reply.lines.size(); ++i) {
    if (i > 0) body.push_back(',');
    write_line(reply.lines[i], variables, body);
  }
  body.append("]}");
  return body;
}

}  // namespace notebook::dto

#include "notebook/dto.h"

#include <algorithm>
#include <charconv>

#include "notebook/byte_scan.h"

namespace notebook::dto {

namespace {

constexpr std::string_view kind_names[] = {"empty", "comment", "expression", "assignment", "error"};

// Only quotation marks, backslashes and control characters are escaped;
// everything else, non-ASCII included, goes out as its UTF-8 bytes.
void write_string(std::string_view text, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain_from = 0;
  for (std::size_t i = byte_scan::skip_blocks(text, 0, byte_scan::any_escaped); i < text.size(); ++i) {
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
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void write_optional_string(const std::optional<std::string>& text, std::string& out) {
  if (text) {
    write_string(*text, out);
  } else {
    out.append("null");
  }
}

// Everything of a line object but its variable list, without the closing
// brace: the one way a line's fields are written, in the reply and in its
// transport form.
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

// Writes the transport form while the engine evaluates: each line as it
// comes, then the names with the first line that sees each.
class TransportWriter final : public engine::LineSink {
 public:
  TransportWriter(std::string& out, std::size_t document_size) : out_(out), document_size_(document_size) {}

  void begin(std::uint64_t line_count) override {
    line_count_ = line_count;
    // The keys of a line and its numbers, plus its source and result, which
    // rarely take more than twice the line: one buffer, no regrowth.
    out_.reserve(32 + line_count * 128 + document_size_ * 2);
    out_.append("{\"lines\":[");
  }

  void take(engine::EvaluatedLine&& line, bool new_name) override {
    if (line.id > 0) out_.push_back(',');
    // A name assigned on the last line is listed by no line.
    if (new_name && line.id + 1 < line_count_) variables_.push_back({line.assigned_name, line.id + 1});
    write_line_fields(EvaluatedLineDto::from(std::move(line)), out_);
    out_.push_back('}');
  }

  void finish() {
    // A merge sort of pointers: no element is copied, and a ledger's names
    // ("item1", "item2", ...) cannot drive it into its worst case.
    std::vector<const Variable*> sorted;
    sorted.reserve(variables_.size());
    for (const Variable& variable : variables_) sorted.push_back(&variable);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Variable* left, const Variable* right) { return left->name < right->name; });
    out_.append("],\"variables\":[");
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i > 0) out_.push_back(',');
      out_.push_back('[');
      write_string(sorted[i]->name, out_);
      out_.push_back(',');
      write_integer(sorted[i]->from, out_);
      out_.push_back(']');
    }
    out_.append("]}");
  }

 private:
  struct Variable {
    std::string name;
    std::uint64_t from;  // the first line that lists it
  };

  std::string& out_;
  std::size_t document_size_;
  std::uint64_t line_count_ = 0;
  std::vector<Variable> variables_;
};

types::NotebookResultFormat format_or_default(const std::optional<types::NotebookResultFormat>& result_format) {
  return result_format.value_or(types::NotebookResultFormat{});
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
  const engine::NotebookEngine engine(format_or_default(result_format));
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

std::string evaluation_transport_body(DocumentView document, std::optional<std::uint64_t> active_line_index,
                                      const std::optional<types::NotebookResultFormat>& result_format) {
  std::string body;
  TransportWriter writer(body, document.text().size());
  engine::NotebookEngine(format_or_default(result_format)).evaluate_lines(document, active_line_index, writer);
  writer.finish();
  return body;
}

}  // namespace notebook::dto

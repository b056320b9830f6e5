#include "notebook/dto.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include "notebook/byte_scan.h"

namespace notebook::dto {

namespace {

constexpr std::string_view kind_names[] = {"empty", "comment", "expression", "assignment", "error"};

// The most bytes a text of `size` bytes takes as a JSON string: every byte
// a six-byte escape, and the quotes.
constexpr std::size_t max_string_bytes(std::size_t size) { return 2 + 6 * size; }

// Writes into memory sized beforehand for the most the output can take, so
// that a byte costs a store rather than a capacity check.
class Cursor {
 public:
  explicit Cursor(char* at) : at_(at) {}

  char* end() const { return at_; }

  void byte(char c) { *at_++ = c; }

  void literal(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }

  void integer(std::uint64_t value) { at_ = std::to_chars(at_, at_ + max_integer_digits, value).ptr; }

  // Only quotation marks, backslashes and control characters are escaped;
  // everything else, non-ASCII included, goes out as its UTF-8 bytes.
  void string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    byte('"');
    std::size_t plain_from = 0;
    std::size_t i = byte_scan::skip_blocks(text, 0, byte_scan::any_escaped);
    if (!byte_scan::tail_has(text, i, byte_scan::any_escaped)) i = text.size();
    for (; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      literal(text.substr(plain_from, i - plain_from));
      plain_from = i + 1;
      byte('\\');
      switch (c) {
        case '"':
        case '\\':
          byte(static_cast<char>(c));
          break;
        case '\b':
          byte('b');
          break;
        case '\t':
          byte('t');
          break;
        case '\n':
          byte('n');
          break;
        case '\f':
          byte('f');
          break;
        case '\r':
          byte('r');
          break;
        default:
          literal("u00");
          byte(hex[c >> 4]);
          byte(hex[c & 0xF]);
      }
    }
    literal(text.substr(plain_from));
    byte('"');
  }

  void optional_string(const std::optional<std::string>& text) {
    if (text) {
      string(*text);
    } else {
      literal("null");
    }
  }

  // {"type":"assignment","name":"x"}, or a one-key object for the other kinds.
  void kind(LineKind type, std::string_view name) {
    literal("{\"type\":\"");
    literal(kind_names[static_cast<std::size_t>(type)]);
    byte('"');
    if (type == LineKind::Assignment) {
      literal(",\"name\":");
      string(name);
    }
    byte('}');
  }

  static constexpr std::size_t max_integer_digits = 20;

 private:
  char* at_;
};

// Appends what `write` puts through a Cursor, given at most `bound` bytes.
template <typename Write>
void append_bounded(std::string& out, std::size_t bound, Write write) {
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + bound, [&](char* data, std::size_t) {
    Cursor cursor(data + at);
    write(cursor);
    return static_cast<std::size_t>(cursor.end() - data);
  });
}

void write_string(std::string_view text, std::string& out) {
  append_bounded(out, max_string_bytes(text.size()), [&](Cursor& cursor) { cursor.string(text); });
}

std::size_t max_optional_string_bytes(const std::optional<std::string>& text) {
  return text ? max_string_bytes(text->size()) : 4;
}

// What a line object shows, seen in a kept line or in one being written while
// the engine evaluates, so that neither is copied to be written.
struct LineFields {
  std::uint64_t id;
  std::uint64_t line_number;
  std::string_view source;
  LineKind kind;
  std::string_view name;
  const std::optional<std::string>& result_text;
  const std::optional<std::string>& message;

  static LineFields of(const EvaluatedLineDto& line) {
    return {line.id, line.line_number, line.source, line.kind.type, line.kind.name, line.result_text, line.message};
  }
  static LineFields of(const engine::EvaluatedLine& line) {
    return {line.id, line.line_number, line.source, line.kind, line.assigned_name, line.result_text, line.message};
  }
};

// One line object, after a comma unless it is the first: its fields, then
// `variables` (its "availableVariables" member; none in the transport form).
// The one way a line is written, in the reply and in its transport form.
void write_line(const LineFields& line, bool first, std::string_view variables, std::string& out) {
  // The keys, the two numbers and the longest kind without its name.
  constexpr std::size_t fixed_bytes = 160;
  const std::size_t bound = fixed_bytes + max_string_bytes(line.source.size()) + max_string_bytes(line.name.size()) +
                            max_optional_string_bytes(line.result_text) + max_optional_string_bytes(line.message) +
                            variables.size();
  append_bounded(out, bound, [&](Cursor& cursor) {
    cursor.literal(first ? "{\"id\":" : ",{\"id\":");
    cursor.integer(line.id);
    cursor.literal(",\"lineNumber\":");
    cursor.integer(line.line_number);
    cursor.literal(",\"source\":");
    cursor.string(line.source);
    cursor.literal(",\"kind\":");
    cursor.kind(line.kind, line.name);
    cursor.literal(",\"resultText\":");
    cursor.optional_string(line.result_text);
    cursor.literal(",\"message\":");
    cursor.optional_string(line.message);
    if (!variables.empty()) {
      cursor.byte(',');
      cursor.literal(variables);
    }
    cursor.byte('}');
  });
}

// The variable list last written; lines that see the same names share one
// list, so that it is written once and copied after.
class VariablesCache {
 public:
  std::string_view json(const VariableNames& names) {
    if (!filled_ || names.get() != names_) {
      names_ = names.get();
      filled_ = true;
      json_.clear();
      write_available_variables(names, json_);
    }
    return json_;
  }

 private:
  const std::vector<std::string>* names_ = nullptr;
  bool filled_ = false;
  std::string json_;
};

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

// The start of a body written while the engine evaluates. The keys of a line
// and its numbers, plus its source and result, which rarely take more than
// twice the line: the transport form fits one buffer, and the reply (whose
// variable lists are not known yet) starts from it.
void begin_lines(std::uint64_t line_count, std::size_t document_size, std::string& out) {
  out.reserve(32 + line_count * 128 + document_size * 2);
  out.append("{\"lines\":[");
}

void write_names(std::span<const std::string> names, std::string& out) {
  out.append("\"availableVariables\":[");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_string(names[i], out);
  }
  out.push_back(']');
}

// Writes the reply while the engine evaluates: each line as it comes, with
// the names that the lines before it assigned, kept sorted by their bytes
// and written out again only when a line adds one.
class ReplyWriter final : public engine::LineSink {
 public:
  ReplyWriter(std::string& out, std::size_t document_size) : out_(out), document_size_(document_size) {}

  void begin(std::uint64_t line_count) override {
    line_count_ = line_count;
    begin_lines(line_count, document_size_, out_);
    write_names(names_, names_json_);
  }

  void take(engine::EvaluatedLine&& line, bool new_name) override {
    write_line(LineFields::of(line), line.id == 0, names_json_, out_);
    if (new_name) {
      std::string& name = line.assigned_name;
      names_.insert(std::lower_bound(names_.begin(), names_.end(), name), std::move(name));
      names_json_.clear();
      write_names(names_, names_json_);
      make_room(line_count_ - line.id - 1);
    }
  }

  void finish() { out_.append("]}"); }

 private:
  // Every line left lists at least the names known now: room for them at
  // once, rather than copying a reply of megabytes as it doubles again and
  // again.
  void make_room(std::uint64_t lines_left) {
    const std::size_t line_bytes = 128 + 2 * document_size_ / line_count_ + names_json_.size();
    const std::size_t needed = out_.size() + lines_left * line_bytes;
    if (needed > out_.capacity()) out_.reserve(needed);
  }

  std::string& out_;
  std::size_t document_size_;
  std::uint64_t line_count_ = 0;
  std::vector<std::string> names_;
  std::string names_json_;
};

// Writes the transport form while the engine evaluates: each line as it
// comes, then the names with the first line that sees each.
class TransportWriter final : public engine::LineSink {
 public:
  TransportWriter(std::string& out, std::size_t document_size) : out_(out), document_size_(document_size) {}

  void begin(std::uint64_t line_count) override {
    line_count_ = line_count;
    begin_lines(line_count, document_size_, out_);
  }

  void take(engine::EvaluatedLine&& line, bool new_name) override {
    // A name assigned on the last line is listed by no line.
    write_line(LineFields::of(line), line.id == 0, {}, out_);
    if (new_name && line.id + 1 < line_count_) variables_.push_back({std::move(line.assigned_name), line.id + 1});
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
      append_bounded(out_, max_string_bytes(sorted[i]->name.size()) + Cursor::max_integer_digits + 3,
                     [&](Cursor& cursor) {
                       cursor.byte('[');
                       cursor.string(sorted[i]->name);
                       cursor.byte(',');
                       cursor.integer(sorted[i]->from);
                       cursor.byte(']');
                     });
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

// One evaluation pass whose lines `Writer` writes as they come.
template <typename Writer>
std::string written_while_evaluating(DocumentView document, std::optional<std::uint64_t> active_line_index,
                                     const std::optional<types::NotebookResultFormat>& result_format) {
  std::string body;
  Writer writer(body, document.text().size());
  engine::NotebookEngine(format_or_default(result_format)).evaluate_lines(document, active_line_index, writer);
  writer.finish();
  return body;
}

}  // namespace

void LineKindDto::serialize(const LineKindDto& kind, std::string& out) {
  constexpr std::size_t fixed_bytes = 32;
  append_bounded(out, fixed_bytes + max_string_bytes(kind.name.size()),
                 [&](Cursor& cursor) { cursor.kind(kind.type, kind.name); });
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
  write_line(LineFields::of(line), true, variables.json(line.available_variables), out);
}

void write_available_variables(const VariableNames& names, std::string& out) {
  write_names(names ? std::span<const std::string>(*names) : std::span<const std::string>(), out);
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
    write_line(LineFields::of(reply.lines[i]), i == 0, variables.json(reply.lines[i].available_variables), body);
  }
  body.append("]}");
  return body;
}

std::string evaluation_reply_body(DocumentView document, std::optional<std::uint64_t> active_line_index,
                                  const std::optional<types::NotebookResultFormat>& result_format) {
  return written_while_evaluating<ReplyWriter>(document, active_line_index, result_format);
}

std::string evaluation_transport_body(DocumentView document, std::optional<std::uint64_t> active_line_index,
                                      const std::optional<types::NotebookResultFormat>& result_format) {
  return written_while_evaluating<TransportWriter>(document, active_line_index, result_format);
}

}  // namespace notebook::dto

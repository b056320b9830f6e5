/*
 * Reads the arguments of `evaluate_notebook` from JSON text and hands them to one of two reply
 * writers. Both commands go through `answer`, which parses once and reads `document`,
 * `activeLineIndex` and `resultFormat` in that order through `read_arguments`. It calls the writer
 * only when all three are read, and the first failure becomes a rejection naming its key. The
 * document is a view into the parsed JSON, which lives until the writer returns.
 */
#include "lib/command.h"

#include <cstdint>
#include <optional>

#include "notebook/dto.h"
#include "notebook/json_reader.h"
#include "notebook/result_format.h"
#include "notebook/typed_json.h"
#include "shell/rejection.h"

namespace quorvell {

namespace {

using notebook::json::Value;

// Every rejection carries its key and this command's name, in the shell's invalid-arguments form.
std::string rejection(std::string_view key, std::string_view reason) {
  return shell::invalid_args(key, evaluate_notebook_command_name, reason);
}

// Arguments that are not a JSON object have no keys at all, so `document` then reads as missing.
std::optional<Value> argument(const Value& arguments, std::string_view key) {
  if (arguments.kind() != notebook::json::Kind::Object) return std::nullopt;
  return arguments.find(key);
}

// The three arguments, read in order; the document stays in the parsed JSON.
struct Arguments {
  std::string_view document;
  std::optional<std::uint64_t> active_line_index;
  std::optional<notebook::types::NotebookResultFormat> result_format;
};

std::expected<Arguments, std::string> read_arguments(const Value& arguments) {
  const std::optional<Value> document = argument(arguments, "document");
  if (!document)
    return std::unexpected(rejection("document", "command evaluate_notebook missing required key document"));
  if (document->kind() != notebook::json::Kind::String) {
    return std::unexpected(rejection("document", notebook::typed_json::invalid_type(*document, "a string")));
  }

  std::optional<std::uint64_t> active_line_index;
  // An absent index and a null one both leave it empty; any other value must fit in 32 bits,
  // though the field holds 64.
  if (const std::optional<Value> index = argument(arguments, "activeLineIndex"); index && !index->is_null()) {
    const std::expected<std::uint32_t, std::string> value = notebook::typed_json::u32_from_json(*index);
    if (!value) return std::unexpected(rejection("activeLineIndex", value.error()));
    active_line_index = *value;
  }

  const auto result_format = notebook::result_format::optional_result_format_from_arg(arguments);
  if (!result_format) return std::unexpected(rejection("resultFormat", result_format.error()));

  return Arguments{document->text(), active_line_index, *result_format};
}

// The command's arguments read, then `write` (arguments) for the body.
template <typename Writer>
std::expected<std::string, std::string> answer(std::string_view arguments_json, Writer write) {
  // A repeated key keeps its last value.
  const std::optional<notebook::json::Document> arguments = notebook::json::Document::parse(arguments_json);
  // Text that does not parse as JSON is treated as a raw bytes payload and is rejected under
  // `document`.
  if (!arguments) return std::unexpected(bytes_payload_rejection());
  const std::expected<Arguments, std::string> read = read_arguments(arguments->root());
  if (!read) return std::unexpected(read.error());
  return write(*read);
}

}  // namespace

std::string bytes_payload_rejection() {
  return rejection("document",
                   "command evaluate_notebook expected a value for key document but the IPC call used a bytes payload");
}

// Both entry points share the same reading and rejections and differ only in the body writer.
std::expected<std::string, std::string> evaluate_notebook_command(std::string_view arguments_json) {
  return answer(arguments_json, [](const Arguments& arguments) {
    return notebook::dto::evaluation_reply_body(arguments.document, arguments.active_line_index,
                                                arguments.result_format);
  });
}

std::expected<std::string, std::string> evaluate_notebook_transport(std::string_view arguments_json) {
  return answer(arguments_json, [](const Arguments& arguments) {
    return notebook::dto::evaluation_transport_body(arguments.document, arguments.active_line_index,
                                                    arguments.result_format);
  });
}

}  // namespace quorvell

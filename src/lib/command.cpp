#include "lib/command.h"

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "notebook/dto.h"
#include "notebook/result_format.h"
#include "shell/rejection.h"

namespace quorvell {

namespace {

using nlohmann::json;
using notebook::result_format::describe_json_value;

std::string rejection(std::string_view key, std::string_view reason) {
  return shell::invalid_args(key, evaluate_notebook_command_name, reason);
}

const json* argument(const json& arguments, const char* key) {
  if (!arguments.is_object()) return nullptr;
  const auto entry = arguments.find(key);
  return entry == arguments.end() ? nullptr : &*entry;
}

// The three arguments, read in order; the document stays in the parsed JSON.
struct Arguments {
  const std::string& document;
  std::optional<std::uint64_t> active_line_index;
  std::optional<notebook::types::NotebookResultFormat> result_format;
};

std::expected<Arguments, std::string> read_arguments(const json& arguments) {
  const json* document = argument(arguments, "document");
  if (!document) return std::unexpected(rejection("document", "command evaluate_notebook missing required key document"));
  if (!document->is_string()) {
    return std::unexpected(rejection("document", "invalid type: " + describe_json_value(*document) + ", expected a string"));
  }

  std::optional<std::uint64_t> active_line_index;
  if (const json* index = argument(arguments, "activeLineIndex"); index && !index->is_null()) {
    const std::expected<std::uint32_t, std::string> value = notebook::result_format::u32_from_json(*index);
    if (!value) return std::unexpected(rejection("activeLineIndex", value.error()));
    active_line_index = *value;
  }

  const auto result_format = notebook::result_format::optional_result_format_from_arg(arguments);
  if (!result_format) return std::unexpected(rejection("resultFormat", result_format.error()));

  return Arguments{document->get_ref<const std::string&>(), active_line_index, *result_format};
}

// The command's arguments read, then `write` (arguments) for the body.
template <typename Writer>
std::expected<std::string, std::string> answer(std::string_view arguments_json, Writer write) {
  // A repeated key keeps its last value.
  const json arguments = json::parse(arguments_json, nullptr, /*allow_exceptions=*/false);
  if (arguments.is_discarded()) return std::unexpected(bytes_payload_rejection());
  const std::expected<Arguments, std::string> read = read_arguments(arguments);
  if (!read) return std::unexpected(read.error());
  return write(*read);
}

}  // namespace

std::string bytes_payload_rejection() {
  return rejection("document", "command evaluate_notebook expected a value for key document but the IPC call used a bytes payload");
}

std::expected<std::string, std::string> evaluate_notebook_command(std::string_view arguments_json) {
  return answer(arguments_json, [](const Arguments& arguments) {
    return notebook::dto::evaluation_reply_body(
        notebook::dto::evaluate_to_dto(arguments.document, arguments.active_line_index, arguments.result_format));
  });
}

std::expected<std::string, std::string> evaluate_notebook_transport(std::string_view arguments_json) {
  return answer(arguments_json, [](const Arguments& arguments) {
    return notebook::dto::evaluation_transport_body(arguments.document, arguments.active_line_index,
                                                    arguments.result_format);
  });
}

}  // namespace quorvell

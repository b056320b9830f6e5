#include "lib/command.h"

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "notebook/dto.h"
#include "notebook/result_format.h"

namespace quorvell {

namespace {

using nlohmann::json;
using notebook::result_format::describe_json_value;

std::string rejection(std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(evaluate_notebook_command_name).append("`: ").append(reason);
  return text;
}

const json* argument(const json& arguments, const char* key) {
  if (!arguments.is_object()) return nullptr;
  const auto entry = arguments.find(key);
  return entry == arguments.end() ? nullptr : &*entry;
}

}  // namespace

std::string bytes_payload_rejection() {
  return rejection("document", "command evaluate_notebook expected a value for key document but the IPC call used a bytes payload");
}

std::expected<std::string, std::string> evaluate_notebook_command(std::string_view arguments_json) {
  // A repeated key keeps its last value.
  const json arguments = json::parse(arguments_json, nullptr, /*allow_exceptions=*/false);
  if (arguments.is_discarded()) return std::unexpected(bytes_payload_rejection());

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

  return notebook::dto::evaluation_reply_body(notebook::dto::evaluate_to_dto(
      document->get_ref<const std::string&>(), active_line_index, *result_format));
}

}  // namespace quorvell

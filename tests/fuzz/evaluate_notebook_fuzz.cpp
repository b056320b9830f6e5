// libFuzzer target for the `evaluate_notebook` command.
//
// Two modes, chosen by the first byte:
// - 0x01: the rest is a raw notebook document, wrapped into a valid argument
//   object, so that most inputs get past the JSON reader into the engine;
// - anything else: the whole input is the argument text as the page would
//   send it, reaching the JSON reader and the argument rules.
//
// Besides crashes, it traps when an answer breaks the command's contract: a
// reply must be a JSON object with one entry in "lines" per document line,
// and a rejection must be the "invalid args" text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/command.h"

namespace {

constexpr unsigned char raw_document_mode = 0x01;

[[noreturn]] void contract_broken() { __builtin_trap(); }

std::size_t expected_line_count(std::string_view document) {
  if (document.empty()) return 0;
  std::size_t line_feeds = 0;
  for (const char c : document) line_feeds += c == '\n' ? 1 : 0;
  return line_feeds + 1;
}

void check_reply(const std::string& reply, const std::string* document) {
  const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) contract_broken();
  const auto lines = parsed.find("lines");
  if (lines == parsed.end() || !lines->is_array()) contract_broken();
  if (document != nullptr && lines->size() != expected_line_count(*document)) contract_broken();
}

void check_rejection(const std::string& rejection) {
  if (!std::string_view(rejection).starts_with("invalid args `")) contract_broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (!input.empty() && static_cast<unsigned char>(input.front()) == raw_document_mode) {
    // Bytes that are not UTF-8 could not travel in a JSON string; they become
    // U+FFFD, as a text field would hand them over.
    nlohmann::json arguments = nlohmann::json::object();
    arguments["document"] = std::string(input.substr(1));
    const std::string text = arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The document as the command will read it, after that replacement.
    const std::string document = nlohmann::json::parse(text)["document"].get<std::string>();

    const auto answer = quorvell::evaluate_notebook_command(text);
    if (!answer) contract_broken();  // a string document is always accepted
    check_reply(*answer, &document);
    return 0;
  }

  const auto answer = quorvell::evaluate_notebook_command(input);
  if (answer) {
    check_reply(*answer, nullptr);
  } else {
    check_rejection(answer.error());
  }
  return 0;
}

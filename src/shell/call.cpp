/*
 * Gives Reply its shared state: answer passes only the first answer to the sink, and the
 * destructor, which runs when the last copy of the Reply goes, sends a failure if no answer came.
 */
#include "shell/call.h"

#include <nlohmann/json.hpp>

namespace quorvell::shell {

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Reply::fail(std::string_view text) const { state_->answer(false, json_string(text)); }

void Reply::State::answer(bool ok, std::string json) {
  if (answered) return;
  answered = true;
  sink(ok, std::move(json));
}

Reply::State::~State() {
  if (!answered) answer(false, json_string("the command ended without an answer"));
}

}  // namespace quorvell::shell

#pragma once

// One command call from the page, and the end that answers it exactly once.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/page_bridge_protocol.h"

namespace quorvell::shell {

struct CommandCall {
  std::string name;            // "evaluate_notebook", or "service|command"
  std::string arguments_json;  // a JSON object, as the page sent it
  std::string window_label;    // of the calling web view
  page_bridge::ReplyForm reply_form = page_bridge::ReplyForm::plain;
};

// Takes one success (a JSON body) or one failure (a JSON value). A reply that
// is dropped unanswered answers with a failure, so no page promise hangs.
class Reply {
 public:
  using Sink = std::function<void(bool ok, std::string json)>;

  explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void succeed(std::string json_body) const { state_->answer(true, std::move(json_body)); }
  // The failure as a JSON string holding `text`.
  void fail(std::string_view text) const;
  bool answered() const { return state_->answered; }
  // The call ends without any answer: for commands that end the process.
  void abandon() const { state_->answered = true; }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    ~State();
    void answer(bool ok, std::string json);
    Sink sink;
    bool answered = false;
  };
  std::shared_ptr<State> state_;  // shared, so asynchronous services can keep it
};

// The program's own handler: true when it answered the call (success or
// failure), false when the command is not its own.
using CommandHandler = std::function<bool(const CommandCall& call, const Reply& reply)>;

// A JSON string literal of `text`.
std::string json_string(std::string_view text);

}  // namespace quorvell::shell

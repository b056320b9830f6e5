#include "lib/dispatch.h"

#include "lib/command.h"
#include "lib/plain_reply.h"

namespace quorvell {

bool dispatch_command(const shell::CommandCall& call, const shell::Reply& reply) {
  if (call.name != evaluate_notebook_command_name) return false;
  // The page's editor asks for the transport form; the command itself,
  // called plainly, answers with its reply, within a bound.
  const bool transport = call.reply_form == shell::page_bridge::ReplyForm::transport;
  std::expected<std::string, std::string> body =
      transport ? evaluate_notebook_transport(call.arguments_json) : evaluate_notebook_plain(call.arguments_json);
  if (body) {
    reply.succeed(std::move(*body));
  } else {
    reply.fail(body.error());
  }
  return true;
}

}  // namespace quorvell

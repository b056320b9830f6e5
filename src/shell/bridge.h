#pragma once

// The shell's end of the page's calls: the page side's message read into a
// call, its routing (permission check, the services, the program's handler,
// "not found"), and its reply's envelope handed back, inline or through the
// reply region the call came with. The page's end is
// web_extension/page_bridge.cpp; what travels between them,
// page_bridge_protocol.h.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/app_origin.h"
#include "shell/call.h"
#include "shell/permissions.h"
#include "shell/service.h"

namespace quorvell::shell {

// A call as the page posts it: the command name, a line feed, the arguments'
// JSON text. None when there is no line feed.
std::optional<CommandCall> parse_call_message(std::string_view message, std::string_view window_label);

// {"ok":true,"value":BODY} or {"ok":false,"error":VALUE}, every non-ASCII
// character written as a \u escape: JavaScript strings holding only such
// text stay 8-bit, which halves the cost of handing large replies over.
std::string reply_envelope(bool ok, std::string_view json);

class CommandRouter {
 public:
  CommandRouter(const PermissionAuthority& permissions, std::vector<std::unique_ptr<Service>>& services,
                CommandHandler handler)
      : permissions_(permissions), services_(services), handler_(std::move(handler)) {}

  // `local_content`: the call comes from the app's own page.
  void route(const CommandCall& call, bool local_content, const Reply& reply) const;

 private:
  const PermissionAuthority& permissions_;
  std::vector<std::unique_ptr<Service>>& services_;
  CommandHandler handler_;
};

// Answers `message` when it is a call of the page side of the bridge, and
// gives false for any other message. `local_content`: the calling view shows
// the app's own page.
bool answer_page_call(WebKitUserMessage* message, const CommandRouter& router, std::string_view window_label,
                      bool local_content);

}  // namespace quorvell::shell

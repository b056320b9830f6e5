#pragma once

// The page's way to the native side: the script that gives the page its
// invoke function and marker, the envelope of a reply, and the routing of a
// call: permission check, the services, the program's handler, "not found".

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"
#include "shell/permissions.h"
#include "shell/service.h"

namespace quorvell::shell {

// The scheme and host the embedded page is served from; its origin is the
// app's own content.
inline constexpr std::string_view app_scheme = "quorvell";
inline constexpr std::string_view app_origin = "quorvell://app";
inline constexpr std::string_view message_handler_name = "quorvell";

// True for a URI on the app origin ("quorvell://app/…").
bool is_app_uri(std::string_view uri);

// Defines the read-only marker and the invoke function (window.__QUORVELL_HOST__,
// window.__QUORVELL_IPC__) before the page's own scripts run.
std::string bridge_script();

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

}  // namespace quorvell::shell

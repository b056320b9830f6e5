#pragma once

// A service of the shell: it answers the commands under its name.
//
// How commands are named: the page calls a service's command as
// "SERVICE|COMMAND", the service's `name()`, a bar and the command, each in
// lower snake_case ("fs|read_file", "menu|set_as_app_menu"); the program's own
// commands have no service part ("evaluate_notebook"). `handle` gets COMMAND
// alone; everything that names a command to the page names it in full, as
// the page called it: the grant's keys (manifest/grant.json lists them by
// service), "Command NAME not allowed by ACL", "Command NAME not found", and
// the rejection of its arguments, "invalid args `KEY` for command `NAME`: …".
//
// A service reads its arguments with `Arguments` (shell/arguments.h) at the
// start of `handle`; a value it cannot use ends the call with the rejection.

#include <expected>
#include <string>
#include <string_view>

#include "shell/call.h"

namespace quorvell::shell {

struct ApplicationContext;
class ShellRuntime;

class Service {
 public:
  virtual ~Service() = default;

  virtual std::string_view name() const = 0;

  // Once, when the shell starts, before the window exists; an error ends
  // the run.
  virtual std::expected<void, std::string> setup(const ApplicationContext&) { return {}; }

  // Once the window and web view exist, before the page loads.
  virtual void attach(ShellRuntime&) {}

  // The page's scripts that this service adds, run at document start in the
  // app's own top frame.
  virtual std::string page_script() const { return {}; }

  // Answers `command` (the part after "name|"); false when the service has
  // no such command. May throw InvalidArguments (from `Arguments`) before it
  // has started anything: the call is then refused with its text.
  virtual bool handle(std::string_view command, const CommandCall& call, const Reply& reply) = 0;
};

}  // namespace quorvell::shell

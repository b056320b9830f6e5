#pragma once

// A service of the shell: it answers the commands under its name
// ("dialog" answers "dialog|open").

#include <expected>
#include <string>
#include <string_view>

#include "shell/command.h"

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
  // no such command.
  virtual bool handle(std::string_view command, const CommandCall& call, const Reply& reply) = 0;
};

}  // namespace quorvell::shell

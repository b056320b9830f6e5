#pragma once

// Our desktop web-view shell: collects the services and the command handler,
// then builds the window and its web view from the application context and
// runs the event loop.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/application_context.h"
#include "shell/call.h"
#include "shell/service.h"

namespace quorvell::shell {

// Lets the in-process test harness reach the running window.
struct ShellObserver {
  std::function<void(GtkWindow* window, WebKitWebView* view)> window_created;
};

class ShellBuilder {
 public:
  // Services answer the commands under their name, in registration order.
  void register_service(std::unique_ptr<Service> service) { services_.push_back(std::move(service)); }
  // Receives every allowed call that no service answers.
  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

  // Runs until the window is closed or a service ends the run, and gives the
  // exit code asked for (0 when the window was closed), once everything the
  // shell made is released. An error when the display, a service, the window
  // or the web view cannot be set up.
  std::expected<int, std::string> run(ApplicationContext context, const ShellObserver* observer = nullptr) &&;

 private:
  std::vector<std::unique_ptr<Service>> services_;
  CommandHandler handler_;
};

}  // namespace quorvell::shell

// The shell's own "app" service: what the program reports of itself.

#include <string>

#include "shell/application_context.h"
#include "shell/services/registered_services.h"

namespace quorvell::shell {
namespace {

class AppService final : public Service {
 public:
  std::string_view name() const override { return "app"; }
  std::expected<void, std::string> setup(const ApplicationContext& context) override;
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

 private:
  // Copied once in setup, so every later command answers from these strings without reading the
  // context again; they stay empty until setup has run.
  std::string name_, version_, identifier_;
};

// Takes the three values when the shell starts and never returns an error, so it cannot end the
// run.
std::expected<void, std::string> AppService::setup(const ApplicationContext& context) {
  name_ = context.package.name;
  version_ = context.package.version.to_string();
  identifier_ = context.identity.identifier;
  return {};
}

// The call's arguments are ignored; each known command replies with its stored value as a JSON
// string.
bool AppService::handle(std::string_view command, const CommandCall&, const Reply& reply) {
  if (command == "version") {
    reply.succeed(json_string(version_));
  } else if (command == "name") {
    reply.succeed(json_string(name_));
  } else if (command == "identifier") {
    reply.succeed(json_string(identifier_));
  } else {
    // Any other command, such as "app|quit", is left to the caller to report as not found.
    return false;
  }
  return true;
}

}  // namespace

// A fresh service whose values arrive only through setup.
std::unique_ptr<Service> make_app_service() { return std::make_unique<AppService>(); }

}  // namespace quorvell::shell

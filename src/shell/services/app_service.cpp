#include "shell/services/app_service.h"

#include "shell/application_context.h"

namespace quorvell::shell {

std::expected<void, std::string> AppService::setup(const ApplicationContext& context) {
  name_ = context.package.name;
  version_ = context.package.version.to_string();
  identifier_ = context.identity.identifier;
  return {};
}

bool AppService::handle(std::string_view command, const CommandCall&, const Reply& reply) {
  if (command == "version") {
    reply.succeed(json_string(version_));
  } else if (command == "name") {
    reply.succeed(json_string(name_));
  } else if (command == "identifier") {
    reply.succeed(json_string(identifier_));
  } else {
    return false;
  }
  return true;
}

}  // namespace quorvell::shell

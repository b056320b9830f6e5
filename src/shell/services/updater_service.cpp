#include "shell/application_context.h"
#include "shell/services/pending_service.h"
#include "shell/services/registered_services.h"

namespace quorvell::shell {

namespace {

class UpdaterService final : public PendingService {
 public:
  UpdaterService() : PendingService("updater") {}

  // Updates only travel over a verified secure connection.
  std::expected<void, std::string> setup(const ApplicationContext& context) override {
    for (const std::string& endpoint : context.updater.endpoints) {
      if (!endpoint.starts_with("https://")) {
        return std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));
      }
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Service> make_updater_service() { return std::make_unique<UpdaterService>(); }

}  // namespace quorvell::shell

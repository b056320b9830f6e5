#include "shell/services/pending_service.h"
#include "shell/services/registered_services.h"

namespace quorvell::shell {

std::unique_ptr<Service> make_dialog_service() { return std::make_unique<PendingService>("dialog"); }

}  // namespace quorvell::shell

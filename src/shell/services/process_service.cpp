#include "shell/services/pending_service.h"
#include "shell/services/registered_services.h"

namespace quorvell::shell {

std::unique_ptr<Service> make_process_service() { return std::make_unique<PendingService>("process"); }

}  // namespace quorvell::shell

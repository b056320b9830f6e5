#include "shell/services/pending_service.h"
#include "shell/services/registered_services.h"

namespace quorvell::shell {

std::unique_ptr<Service> make_fs_service() { return std::make_unique<PendingService>("fs"); }

}  // namespace quorvell::shell

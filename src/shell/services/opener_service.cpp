#include "shell/services/pending_service.h"
#include "shell/services/registered_services.h"

namespace quorvell::shell {

std::unique_ptr<Service> make_opener_service(bool) { return std::make_unique<PendingService>("opener"); }

}  // namespace quorvell::shell

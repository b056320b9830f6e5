/*
 * Raises the context build error for generated context code.
 */
#include "shell/application_context.h"

namespace quorvell::shell {

void fatal_context_error(std::string_view what) { throw ContextBuildError(std::string(what)); }

}  // namespace quorvell::shell

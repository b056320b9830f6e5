#pragma once

// The program's own command handler, installed into the shell at start-up.

#include "shell/call.h"

namespace quorvell {

// Answers `evaluate_notebook` with the reply body or its rejection text;
// false for every other command, which it leaves unanswered.
bool dispatch_command(const shell::CommandCall& call, const shell::Reply& reply);

}  // namespace quorvell

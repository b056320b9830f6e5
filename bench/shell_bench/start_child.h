#pragma once

// The "start" child: one start-up of the real program's start-up
// (`quorvell::run`), stamped (start_stamps.h).

#include <glib.h>

namespace quorvell::bench {

// `main_entry`: the monotonic time of main()'s first statement.
int run_start_child(gint64 main_entry);

}  // namespace quorvell::bench

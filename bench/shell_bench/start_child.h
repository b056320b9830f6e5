#pragma once

// The "start" child: one start-up of the real program's start-up
// (`quorvell::run`) with an observer that stamps each stage, printed as one
// line that begins with `start_line_prefix`.

#include <glib.h>

namespace quorvell::bench {

inline constexpr const char* start_line_prefix = "shell_bench_start";

// `main_entry`: the monotonic time of main()'s first statement.
int run_start_child(gint64 main_entry);

}  // namespace quorvell::bench

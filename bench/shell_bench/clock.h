#pragma once

// The clocks the start-up and round-trip figures are read from: the page
// stamps wall time, the shell monotonic time (µs, which a parent and its
// child share).

#include <glib.h>

namespace quorvell::bench {

// Wall time minus monotonic time, µs; the tightest of a few samples.
gint64 wall_minus_monotonic();

// µs from the kernel's start of this process to now, from /proc/self/stat
// (whose start time counts clock ticks since boot, like CLOCK_BOOTTIME).
gint64 microseconds_since_process_start();

}  // namespace quorvell::bench

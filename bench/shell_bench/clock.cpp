/*
 * Reads two clock relations for the start-up figures. One is the offset between wall and monotonic
 * time, which turns page stamps into monotonic time. The other is this process's age, from the
 * kernel's record of its start.
 */
#include "clock.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quorvell::bench {

gint64 wall_minus_monotonic() {
  gint64 best = 0, best_width = G_MAXINT64;
  for (int i = 0; i < 5; ++i) {
    const gint64 a = g_get_monotonic_time();
    const gint64 wall = g_get_real_time();
    const gint64 b = g_get_monotonic_time();
    // Each sample puts the wall read between two monotonic reads, and the narrowest pair is kept.
    // Its midpoint stands for the wall read's instant: a=100, b=104 and wall=1000 give 898.
    if (b - a < best_width) {
      best_width = b - a;
      best = wall - (a + b) / 2;
    }
  }
  return best;
}

gint64 microseconds_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  // Searching back for ')' skips the command name, which may itself hold spaces or parentheses;
  // close + 2 passes ')' and the space.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 22 of the file; the text after ')' starts at field 3.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double ticks = std::strtod(field.c_str(), nullptr);
  const double started_us = ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<gint64>(static_cast<double>(boot.tv_sec) * 1e6 + static_cast<double>(boot.tv_nsec) / 1e3 -
                             started_us);
}

}  // namespace quorvell::bench

#pragma once

// The parent's start-up measurement: fresh processes of this binary in
// "start" mode, then the real program and this binary timed from the spawn to
// their window being mapped.

#include <map>
#include <string>
#include <vector>

namespace quorvell::bench {

inline constexpr int start_runs = 15;

struct StartSample {
  std::map<std::string, double> ms;  // stage -> ms after the spawn began
  double since_process_start_at_main = 0;
  double clock_before_poll = 0, clock_after_poll = 0;
};

struct StartResults {
  std::vector<StartSample> samples;
  std::vector<double> program_mapped_ms, child_mapped_ms;
};

// Every start uses `data_home` for the page data, after one that is not
// counted.
StartResults measure_starts(const std::string& data_home);

}  // namespace quorvell::bench

#pragma once

// The parent's start-up measurement: fresh processes of this binary in
// "start" mode (the real program's start-up) taking turns with the bare web
// view, then the real program and this binary timed from the spawn to their
// window being mapped.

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
  std::vector<StartSample> samples, bare_samples;
  // The program's spawn -> rendered over the bare view's, per turn in which
  // both started: each pair saw the same load.
  std::vector<double> rendered_ratios;
  std::vector<double> program_mapped_ms, child_mapped_ms;
};

// Every start uses `data_home` for the page data, after one of each that is
// not counted.
StartResults measure_starts(const std::string& data_home);

}  // namespace quorvell::bench

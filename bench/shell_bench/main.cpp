// The real shell in a real web view, measured from the page's side. Needs a
// display: `xvfb-run -a build/bench/shell_bench`.
//
//   shell_bench              start-up (starts itself again in "start" mode,
//                            taking turns with the bare web view
//                            shell_bench_bare_view, once each to warm up and
//                            then `start_runs` times each), then the bridge
//                            round trips in this process
//   shell_bench startup      only the start-up part
//   shell_bench round-trips  only the round trips
//   shell_bench start        one start-up; prints its stamps on one line
//
// Start-up method. The real program gives its parent no signal from the page,
// so each start is a fresh process of this binary that runs the same
// start-up (`quorvell::run`) as build/quorvell, plus an observer. The bare
// web view (bare_view.cpp: the same libraries, window size, acceleration
// policy and sandbox setting, one small page from a custom scheme) stamps
// itself the same way; the figure is the ratio of the two, since absolute
// times on a shared machine vary by 2x from hour to hour. All times are
// CLOCK_MONOTONIC, which the parent and the child share, so the parent's
// "just before the spawn" and the child's stamps subtract directly
// (start_stamps.h):
//   - main(): the child's first statement. The kernel's start time of the
//     process (/proc/self/stat, 10 ms ticks) is reported too, for the part
//     before main.
//   - display opened, first web process launched: emission hooks on GDK's
//     and WebKit's signals; window created, mapped, load committed: the
//     observer and the window's and the view's signals.
//   - index.html received, document parsed, DOMContentLoaded (after the
//     deferred module script has run): Navigation Timing. Page rendered: a user script added at document start
//     watches the DOM with a MutationObserver and stamps performance.now()
//     when #root first gets a child (React's first commit in the program);
//     painted: the second animation frame after that.
//   - The first evaluate_notebook call reaching the shell: an emission hook
//     on the view's user messages.
//   - Page times are turned into the child's monotonic clock through
//     performance.timeOrigin (wall time) and the child's wall-minus-monotonic
//     offset; a poll from the child checks that the converted page clock lies
//     inside the poll's own round trip.
// As a cross-check that this binary starts like the real one, both are also
// timed from the spawn to their window being mapped, watched as an X client.
// The same temporary data directory serves every start, after one start that
// is not counted: a user's second and later launches, with the libraries in
// the page cache.
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "notebook_generator.h"
#include "page_driver.h"
#include "report.h"
#include "round_trips.h"
#include "start_child.h"
#include "start_up.h"

namespace {

constexpr std::uint64_t seed = 0x5eed'2024;

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvell::bench;
  const gint64 main_entry = g_get_monotonic_time();
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "start") return run_start_child(main_entry);
  const bool startup = mode.empty() || mode == "startup";
  const bool round_trips = mode.empty() || mode == "round-trips";
  if (!startup && !round_trips) {
    std::fprintf(stderr, "usage: %s [startup | round-trips | start]\n", argv[0]);
    return 2;
  }

  const std::string data_home = use_private_data_home("quorvell-shell-bench");

  StartResults starts;
  if (startup) {
    std::printf(
        "start-up: 1 warm-up + %d starts of this binary in \"start\" mode, taking turns with as many of the "
        "bare web view, then %d + %d spawns to the window being mapped ...\n",
        start_runs, start_runs, start_runs);
    std::fflush(stdout);
    starts = measure_starts(data_home);
  }

  std::vector<Notebook> notebooks = {
      {"1,000 lines/100 vars", 1'000, 100, {}, 0},
      {"10,000 lines/60 vars", 10'000, 60, {}, 0},
  };
  RoundTrips trips;
  if (round_trips) {
    for (Notebook& n : notebooks) {
      n.document = generate_notebook(n.lines, n.variables, seed);
      n.active_line = static_cast<std::size_t>(std::count(n.document.begin(), n.document.end(), '\n'));
    }
    std::printf("round trips in this process ...\n");
    std::fflush(stdout);
    trips = measure_round_trips(notebooks);
  }

  print_report(starts, trips, notebooks);
  // WebKit's helper processes write their caches as they exit.
  g_usleep(300'000);
  std::error_code ignored;
  std::filesystem::remove_all(data_home, ignored);
  return 0;
}

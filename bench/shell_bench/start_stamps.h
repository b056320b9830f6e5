#pragma once

// One start-up's stamps, from main() to the page's first painted frame, for
// a web view of the real program or of the bare yardstick: printed as one
// line that begins with `start_line_prefix`, then the window is closed.
//
// All times are CLOCK_MONOTONIC (µs), which a parent and its child share;
// the page's times (its own clock) are converted through
// performance.timeOrigin and this process's wall-minus-monotonic offset, and
// a poll checks the conversion against its own round trip.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvell::bench {

inline constexpr const char* start_line_prefix = "shell_bench_start";

class StartStamps {
 public:
  // `main_entry`: the monotonic time of main()'s first statement.
  explicit StartStamps(gint64 main_entry);

  // A stamp of the caller's own, now, printed under `name`.
  void stamp(std::string name);

  // Call once the window and its web view exist, before the event loop runs
  // (the page's marker must be in place for the first document): stamps
  // "window", watches the load and the page, and closes `window` once the
  // page has painted, or after 60 s without.
  void watch(GtkWindow* window, WebKitWebView* view);

 private:
  void poll();
  void report(gint64 poll_returned, const std::string& page_json);

  gint64 main_entry_;
  gint64 since_process_start_at_main_;
  gint64 wall_offset_;
  std::vector<std::pair<std::string, gint64>> stamps_;
  gint64 poll_issued_ = 0;
  bool committed_ = false;
  bool poll_in_flight_ = false;
  bool done_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace quorvell::bench

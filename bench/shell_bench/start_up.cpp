/*
 * Times fresh start-ups of child processes and gathers them into `StartResults`. `one_start` runs
 * a command to completion and parses the stamp line it prints. Every time on that line is made
 * relative to the moment just before the spawn. `measure_starts` warms up each command once, then
 * alternates this binary's "start" mode with the bare view for `start_runs` turns, keeping a ratio
 * of their render times. If a display can be opened, `spawn_to_window_mapped` then times spawn to
 * the first managed window being mapped, using an X event filter on the root window.
 */
#include "start_up.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string_view>

#include "page_driver.h"
#include "shell/application_context.h"
#include "shell/web_process_sandbox.h"
#include "start_stamps.h"

namespace quorvell::bench {
namespace {

// Settings go to GSettings' memory backend, and data and cache go to `data_home`, so every start
// begins from the same page data.
gchar** start_environment(const std::string& data_home) {
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "GSETTINGS_BACKEND", "memory", TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", data_home.c_str(), TRUE);
  return g_environ_setenv(env, "XDG_CACHE_HOME", data_home.c_str(), TRUE);
}

std::optional<StartSample> one_start(const std::vector<std::string>& command, const std::string& data_home,
                                     std::string& problem) {
  g_auto(GStrv) env = start_environment(data_home);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  g_autofree gchar* out = nullptr;
  g_autofree gchar* err = nullptr;
  int status = 0;
  g_autoptr(GError) error = nullptr;
  const gint64 before_spawn = g_get_monotonic_time();
  // Blocks until the child exits. The child prints its line and closes its own window, and stdout
  // is collected whole.
  const bool spawned =
      g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
  std::optional<StartSample> sample;
  if (!spawned) {
    problem = error->message;
    return sample;
  }
  std::istringstream lines(out ? out : "");
  std::string line;
  while (std::getline(lines, line)) {
    // Only stamp lines are parsed. With `before_spawn` at 0, "main=1000" becomes `ms["main"]` =
    // 1.0.
    if (!line.starts_with(start_line_prefix)) continue;
    std::istringstream words(line.substr(std::string_view(start_line_prefix).size()));
    StartSample s;
    std::string word;
    while (words >> word) {
      const std::size_t eq = word.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = word.substr(0, eq);
      const gint64 value = std::strtoll(word.c_str() + eq + 1, nullptr, 10);
      // Three durations; every other value is a time on the shared clock.
      if (key == "since_process_start_at_main") {
        s.since_process_start_at_main = static_cast<double>(value) / 1000.0;
      } else if (key == "clock_before_poll") {
        s.clock_before_poll = static_cast<double>(value) / 1000.0;
      } else if (key == "clock_after_poll") {
        s.clock_after_poll = static_cast<double>(value) / 1000.0;
      } else {
        s.ms[key] = static_cast<double>(value - before_spawn) / 1000.0;
      }
    }
    // A sample counts only with a "painted" stamp, so a "timeout" line is dropped. If several
    // lines qualify, the last one wins.
    if (s.ms.contains("painted")) sample = s;
  }
  if (!sample) {
    // On failure the caller gets the exit status, all of stdout, and at most 2000 characters of
    // stderr.
    problem = "exit status " + std::to_string(status) + "; stdout: " + (out ? out : "") +
              "; stderr: " + std::string(err ? err : "").substr(0, 2000);
  }
  return sample;
}

// Spawn -> the first top-level window mapped on the display, seen from here
// as another X client. build/quorvell gives no other signal; the same
// yardstick on this binary's "start" mode shows whether the two start alike.
struct MapWatch {
  gint64 mapped = 0;
};

GdkFilterReturn watch_root(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto& watch = *static_cast<MapWatch*>(data);
  const XEvent& event = *static_cast<XEvent*>(xevent);
  // GTK maps a 1x1 override-redirect helper window early; the program's
  // window is the first one a window manager would manage.
  if (event.type == MapNotify && !event.xmap.override_redirect && !watch.mapped) watch.mapped = g_get_monotonic_time();
  return GDK_FILTER_CONTINUE;
}

std::optional<double> spawn_to_window_mapped(const std::vector<std::string>& command, const std::string& data_home) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  g_auto(GStrv) env = start_environment(data_home);
  MapWatch watch;
  GdkWindow* root = gdk_get_default_root_window();
  // Substructure events on the root deliver MapNotify for top-level windows. The sync makes the
  // server apply the mask before the child can map anything.
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
  gdk_window_add_filter(root, watch_root, &watch);
  gdk_display_sync(gdk_display_get_default());
  GPid pid = 0;
  const gint64 before_spawn = g_get_monotonic_time();
  const bool spawned = g_spawn_async(
      nullptr, argv.data(), env,
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, &pid, nullptr);
  std::optional<double> ms;
  if (spawned) {
    // The child is ended either way; without a mapped window the result stays empty.
    if (spin_until([&] { return watch.mapped != 0; }, 30000)) {
      ms = static_cast<double>(watch.mapped - before_spawn) / 1000.0;
    }
    // The child was spawned unreaped, so `waitpid` collects it after SIGTERM.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
  }
  // `watch` lives on this stack frame, so the filter must not outlive the call.
  gdk_window_remove_filter(root, watch_root, &watch);
  return ms;
}

}  // namespace

StartResults measure_starts(const std::string& data_home) {
  // This binary re-runs itself in "start" mode through its own path.
  g_autofree gchar* self_path = g_file_read_link("/proc/self/exe", nullptr);
  const std::string self = self_path ? self_path : "";
  // The bare view gets the program's window size and sandbox setting.
  const shell::ApplicationContext context = shell::build_application_context(shell::embedded_assets());
  const shell::WindowConfig& window = context.windows.front();
  const std::vector<std::string> program = {self, "start"};
  const std::vector<std::string> bare = {QUORVELL_BARE_VIEW, std::to_string(static_cast<int>(window.width)),
                                         std::to_string(static_cast<int>(window.height)),
                                         shell::web_process_sandbox_failure() ? "0" : "1"};
  StartResults results;
  std::string problem;
  // Warm-up starts are not counted; a failure there is only printed.
  for (const auto* command : {&program, &bare}) {
    if (!one_start(*command, data_home, problem)) std::printf("warm-up start failed: %s\n", problem.c_str());
  }
  // Taking turns, so that a change in the machine's load hits both alike.
  for (int i = 0; i < start_runs; ++i) {
    const std::optional<StartSample> ours = one_start(program, data_home, problem);
    if (ours) {
      results.samples.push_back(*ours);
    } else {
      std::printf("start %d failed: %s\n", i + 1, problem.c_str());
    }
    const std::optional<StartSample> yardstick = one_start(bare, data_home, problem);
    if (yardstick) {
      results.bare_samples.push_back(*yardstick);
    } else {
      std::printf("bare view start %d failed: %s\n", i + 1, problem.c_str());
    }
    // A ratio is kept only for a turn where both starts reported "rendered". For example, 300 ms
    // over 250 ms gives 1.2.
    if (ours && yardstick && ours->ms.contains("rendered") && yardstick->ms.contains("rendered")) {
      results.rendered_ratios.push_back(ours->ms.at("rendered") / yardstick->ms.at("rendered"));
    }
  }
  // The map timing needs a display of its own here; without one it is skipped and its vectors stay
  // empty.
  if (gtk_init_check(nullptr, nullptr)) {
    for (int i = 0; i < start_runs; ++i) {
      if (auto ms = spawn_to_window_mapped({QUORVELL_PROGRAM}, data_home)) results.program_mapped_ms.push_back(*ms);
      if (auto ms = spawn_to_window_mapped(program, data_home)) results.child_mapped_ms.push_back(*ms);
    }
  }
  return results;
}

}  // namespace quorvell::bench

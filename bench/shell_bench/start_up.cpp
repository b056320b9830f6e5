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
#include "start_child.h"

namespace quorvell::bench {
namespace {

gchar** start_environment(const std::string& data_home) {
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "GSETTINGS_BACKEND", "memory", TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", data_home.c_str(), TRUE);
  return g_environ_setenv(env, "XDG_CACHE_HOME", data_home.c_str(), TRUE);
}

std::optional<StartSample> one_start(const std::string& self, const std::string& data_home, std::string& problem) {
  g_auto(GStrv) env = start_environment(data_home);
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("start"), nullptr};
  g_autofree gchar* out = nullptr;
  g_autofree gchar* err = nullptr;
  int status = 0;
  g_autoptr(GError) error = nullptr;
  const gint64 before_spawn = g_get_monotonic_time();
  const bool spawned = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
  std::optional<StartSample> sample;
  if (!spawned) {
    problem = error->message;
    return sample;
  }
  std::istringstream lines(out ? out : "");
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with(start_line_prefix)) continue;
    std::istringstream words(line.substr(std::string_view(start_line_prefix).size()));
    std::map<std::string, gint64> values;
    std::string word;
    while (words >> word) {
      const std::size_t eq = word.find('=');
      if (eq != std::string::npos) values[word.substr(0, eq)] = std::strtoll(word.c_str() + eq + 1, nullptr, 10);
    }
    if (!values.contains("rendered")) break;
    StartSample s;
    for (const char* stage : {"main", "thread", "context_end", "window", "committed", "dcl", "rendered", "detected"}) {
      s.ms[stage] = static_cast<double>(values[stage] - before_spawn) / 1000.0;
    }
    s.since_process_start_at_main = static_cast<double>(values["since_process_start_at_main"]) / 1000.0;
    s.clock_before_poll = static_cast<double>(values["clock_before_poll"]) / 1000.0;
    s.clock_after_poll = static_cast<double>(values["clock_after_poll"]) / 1000.0;
    sample = s;
  }
  if (!sample) {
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
    if (spin_until([&] { return watch.mapped != 0; }, 30000)) {
      ms = static_cast<double>(watch.mapped - before_spawn) / 1000.0;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
  }
  gdk_window_remove_filter(root, watch_root, &watch);
  return ms;
}

}  // namespace

StartResults measure_starts(const std::string& data_home) {
  g_autofree gchar* self_path = g_file_read_link("/proc/self/exe", nullptr);
  const std::string self = self_path ? self_path : "";
  StartResults results;
  std::string problem;
  if (!one_start(self, data_home, problem)) std::printf("warm-up start failed: %s\n", problem.c_str());
  for (int i = 0; i < start_runs; ++i) {
    if (auto sample = one_start(self, data_home, problem)) {
      results.samples.push_back(*sample);
    } else {
      std::printf("start %d failed: %s\n", i + 1, problem.c_str());
    }
  }
  if (gtk_init_check(nullptr, nullptr)) {
    // Taking turns, so that a change in the machine's load hits both alike.
    for (int i = 0; i < start_runs; ++i) {
      if (auto ms = spawn_to_window_mapped({QUORVELL_PROGRAM}, data_home)) results.program_mapped_ms.push_back(*ms);
      if (auto ms = spawn_to_window_mapped({self, "start"}, data_home)) results.child_mapped_ms.push_back(*ms);
    }
  }
  return results;
}

}  // namespace quorvell::bench

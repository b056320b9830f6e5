// The real shell in a real web view, measured from the page's side. Needs a
// display: `xvfb-run -a build/bench/shell_bench`.
//
//   shell_bench              start-up (starts itself again in "start" mode,
//                            once to warm up and then `start_runs` times),
//                            then the bridge round trips in this process
//   shell_bench startup      only the start-up part
//   shell_bench round-trips  only the round trips
//   shell_bench start        one start-up; prints its timestamps on one line
//
// Start-up method. The real program gives its parent no signal from the page,
// so each start is a fresh process of this binary that runs the same
// start-up (`quorvell::run`) as build/quorvell, plus an observer. All times
// are CLOCK_MONOTONIC, which the parent and the child share, so the parent's
// "just before the spawn" and the child's stamps subtract directly:
//   - main(): the child's first statement. The kernel's start time of the
//     process (/proc/self/stat, 10 ms ticks) is reported too, for the part
//     before main.
//   - window created, load committed: the observer and "load-changed".
//   - page script ran: a user script added by the child at document start
//     watches the DOM with a MutationObserver and stamps performance.now()
//     when #root first gets a child, which only the page's own module script
//     (React's first commit) does. DOMContentLoaded's start, which comes only
//     after the deferred module script has run, is read from Navigation
//     Timing as a second marker.
//   - Page times are turned into the child's monotonic clock through
//     performance.timeOrigin (wall time) and the child's wall-minus-monotonic
//     offset; a poll from the child checks that the converted page clock lies
//     inside the poll's own round trip.
// As a cross-check that this binary starts like the real one, both are also
// timed from the spawn to their window being mapped, watched as an X client.
// The same temporary data directory serves every start, after one start that
// is not counted: a user's second and later launches, with the libraries in
// the page cache.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/command.h"
#include "lib/startup.h"
#include "notebook_generator.h"
#include "page_driver.h"
#include "shell/bridge.h"

namespace {

using namespace quorvell::bench;

constexpr int start_runs = 15;
constexpr int invoke_calls = 200;
constexpr int invoke_batch = 20;
constexpr int evaluate_runs = 20;
constexpr std::uint64_t seed = 0x5eed'2024;
constexpr const char* start_line_prefix = "shell_bench_start";


// ---- the "start" child ---------------------------------------------------------

// Wall time minus monotonic time, µs; the tightest of a few samples.
gint64 wall_minus_monotonic() {
  gint64 best = 0, best_width = G_MAXINT64;
  for (int i = 0; i < 5; ++i) {
    const gint64 a = g_get_monotonic_time();
    const gint64 wall = g_get_real_time();
    const gint64 b = g_get_monotonic_time();
    if (b - a < best_width) {
      best_width = b - a;
      best = wall - (a + b) / 2;
    }
  }
  return best;
}

// µs from the kernel's start of this process to now, from /proc/self/stat
// (whose start time counts clock ticks since boot, like CLOCK_BOOTTIME).
gint64 microseconds_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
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

// Null until the page has rendered and DOMContentLoaded has begun.
constexpr const char* start_poll_body = R"JS(
  const mark = window.__benchRender;
  if (!mark || mark.rendered === null) return null;
  const nav = performance.getEntriesByType('navigation')[0];
  const dcl = nav ? nav.domContentLoadedEventStart
                  : performance.timing.domContentLoadedEventStart - performance.timeOrigin;
  if (!(dcl > 0)) return null;
  return { origin: performance.timeOrigin, rendered: mark.rendered, dcl, now: performance.now() };
)JS";

struct StartChild {
  gint64 main_entry = 0;
  gint64 since_process_start_at_main = 0;
  gint64 wall_offset = 0;
  gint64 thread_requested = 0, context_end = 0;
  gint64 window_created = 0, committed = 0, detected = 0;
  gint64 poll_issued = 0;
  bool poll_in_flight = false;
  json page;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;

  gint64 page_to_monotonic(double page_ms) const {
    const double wall_us = (page["origin"].get<double>() + page_ms) * 1000.0;
    return static_cast<gint64>(wall_us) - wall_offset;
  }

  void finish() {
    g_idle_add(
        [](gpointer target) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(target));
          return G_SOURCE_REMOVE;
        },
        window);
  }

  void poll() {
    if (poll_in_flight || detected) return;
    poll_in_flight = true;
    poll_issued = g_get_monotonic_time();
    const std::string wrapped = std::string("return JSON.stringify(await (async () => {") + start_poll_body + "})());";
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& child = *static_cast<StartChild*>(data);
          const gint64 returned = g_get_monotonic_time();
          child.poll_in_flight = false;
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (error) {
            // Early polls can reach a document that is being replaced.
            g_error_free(error);
            return;
          }
          gchar* text = jsc_value_to_string(value);
          g_object_unref(value);
          json reply = json::parse(text, nullptr, false);
          g_free(text);
          if (reply.is_discarded() || reply.is_null()) return;
          if (child.detected) return;
          child.detected = returned;
          child.page = std::move(reply);
          child.report(returned);
          child.finish();
        },
        this);
  }

  void report(gint64 poll_returned) const {
    // The converted page clock must fall inside [issued, returned].
    const gint64 page_now = page_to_monotonic(page["now"].get<double>());
    std::printf("%s main=%" G_GINT64_FORMAT " since_process_start_at_main=%" G_GINT64_FORMAT " thread=%" G_GINT64_FORMAT
                " context_end=%" G_GINT64_FORMAT " window=%" G_GINT64_FORMAT " committed=%" G_GINT64_FORMAT
                " dcl=%" G_GINT64_FORMAT " rendered=%" G_GINT64_FORMAT " detected=%" G_GINT64_FORMAT
                " clock_before_poll=%" G_GINT64_FORMAT " clock_after_poll=%" G_GINT64_FORMAT "\n",
                start_line_prefix, main_entry, since_process_start_at_main, thread_requested, context_end,
                window_created, committed, page_to_monotonic(page["dcl"].get<double>()),
                page_to_monotonic(page["rendered"].get<double>()), detected, page_now - poll_issued,
                poll_returned - page_now);
    std::fflush(stdout);
  }
};

int run_start_child(gint64 main_entry) {
  static StartChild child;
  child.main_entry = main_entry;
  child.since_process_start_at_main = microseconds_since_process_start() - (g_get_monotonic_time() - main_entry);
  child.wall_offset = wall_minus_monotonic();

  quorvell::shell::ShellObserver observer{[](GtkWindow* window, WebKitWebView* view) {
    child.window_created = g_get_monotonic_time();
    child.window = window;
    child.view = view;
    // Added before the event loop runs, so it is in place for the first
    // document; it only stamps a time, it changes nothing in the page.
    add_render_marker(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event != WEBKIT_LOAD_COMMITTED || child.committed) return;
                       child.committed = g_get_monotonic_time();
                       // The page clock gives the exact times; polling only
                       // learns when they are there, so it can be coarse.
                       g_timeout_add(
                           4,
                           [](gpointer) -> gboolean {
                             child.poll();
                             return child.detected ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
                           },
                           nullptr);
                     }),
                     nullptr);
    g_timeout_add_seconds(
        30,
        [](gpointer) -> gboolean {
          if (!child.detected) {
            std::printf("%s timeout\n", start_line_prefix);
            std::fflush(stdout);
            child.finish();
          }
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }};
  quorvell::StartupSteps steps;
  steps.observer = &observer;
  // The real steps, stamped: splits main -> window into run()'s own set-up,
  // the context build, and GTK plus window and web view creation.
  steps.create_thread = [](pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* data) {
    child.thread_requested = g_get_monotonic_time();
    return pthread_create(thread, attributes, body, data);
  };
  steps.build_context = [](quorvell::shell::AssetTable assets) {
    quorvell::shell::ApplicationContext context = quorvell::shell::build_application_context(std::move(assets));
    child.context_end = g_get_monotonic_time();
    return context;
  };
  quorvell::run(steps);
  return 0;
}

// ---- the parent's start-up measurement ---------------------------------------

struct StartSample {
  std::map<std::string, double> ms;  // stage -> ms after the spawn began
  double since_process_start_at_main = 0;
  double clock_before_poll = 0, clock_after_poll = 0;
};

gchar** start_environment(const std::string& data_home) {
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "GSETTINGS_BACKEND", "memory", TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", data_home.c_str(), TRUE);
  return g_environ_setenv(env, "XDG_CACHE_HOME", data_home.c_str(), TRUE);
}

std::optional<StartSample> one_start(const std::string& self, const std::string& data_home, std::string& problem) {
  gchar** env = start_environment(data_home);
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("start"), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  const gint64 before_spawn = g_get_monotonic_time();
  const bool spawned = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
  g_strfreev(env);
  std::optional<StartSample> sample;
  if (!spawned) {
    problem = error->message;
    g_error_free(error);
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
  g_free(out);
  g_free(err);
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
  gchar** env = start_environment(data_home);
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
  g_strfreev(env);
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

struct StartResults {
  std::vector<StartSample> samples;
  std::vector<double> program_mapped_ms, child_mapped_ms;
};

StartResults measure_starts(const std::string& data_home) {
  gchar* self_path = g_file_read_link("/proc/self/exe", nullptr);
  const std::string self = self_path ? self_path : "";
  g_free(self_path);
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

// ---- the in-process round trips ----------------------------------------------

// What the benchmark's own message handler answers with.

// When the shell's handler of page calls was entered and when it had returned
// (monotonic µs), stamped from outside it: an emission hook runs before the
// handlers, and a high-priority idle queued there runs once the handler,
// which answers synchronously, has returned to the loop.
struct HandlerStamp {
  gint64 entered = 0, returned = 0;
};
std::vector<HandlerStamp> handler_stamps;
bool stamping_handler = false;

gboolean stamp_handler_entry(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  if (stamping_handler) {
    handler_stamps.push_back({g_get_monotonic_time(), 0});
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer index) -> gboolean {
          handler_stamps[GPOINTER_TO_SIZE(index)].returned = g_get_monotonic_time();
          return G_SOURCE_REMOVE;
        },
        GSIZE_TO_POINTER(handler_stamps.size() - 1), nullptr);
  }
  return TRUE;  // stay installed
}

struct Notebook {
  std::string label;
  std::size_t lines, variables;
  std::string document;
  std::size_t active_line;
};

struct RoundTrips {
  std::string page_script;  // which page was measured
  double clock_resolution_ms = -1;
  std::vector<double> invoke_ms, invoke_batch_ms;
  double invoke_mean_ms = 0;
  struct Evaluate {
    std::vector<double> ms;
    double reply_chars = 0;
    double reply_lines = 0;
    // Where the time goes.
    std::vector<double> page_stringify_ms, arguments_leg_ms, native_command_ms, envelope_ms, page_parse_ms;
    // The real call cut where the shell's handler starts and returns.
    std::vector<double> split_total_ms, split_to_handler_ms, split_handler_ms, split_back_ms;
    std::size_t arguments_bytes = 0, body_bytes = 0, envelope_bytes = 0;
    bool arguments_match_generator = false;
  };
  std::vector<Evaluate> evaluate;
};

void measure_page_clock(WebKitWebView* view, RoundTrips& out) {
  const json r = call_page(view, R"JS(
    let smallest = Infinity;
    for (let i = 0; i < 50; ++i) {
      const a = performance.now();
      let b = a;
      while (b === a) b = performance.now();
      smallest = Math.min(smallest, b - a);
    }
    return smallest;)JS");
  if (!page_failed(r, "page clock")) out.clock_resolution_ms = r.get<double>();
}

// The page clock ticks in whole milliseconds here, too coarse for one call:
// the calls are also timed in batches, whose mean per call is the figure.
constexpr const char* invoke_js = R"JS(
  const ipc = window.__QUORVELL_IPC__;
  for (let i = 0; i < 20; ++i) await ipc.invoke('app|version');
  const times = [], batches = [];
  const begin = performance.now();
  for (let b = 0; b < calls / batch; ++b) {
    const b0 = performance.now();
    for (let i = 0; i < batch; ++i) {
      const t0 = performance.now();
      await ipc.invoke('app|version');
      times.push(performance.now() - t0);
    }
    batches.push((performance.now() - b0) / batch);
  }
  return { times, batches, total: performance.now() - begin };)JS";

void measure_invoke(WebKitWebView* view, RoundTrips& out) {
  const json r =
      call_page(view, invoke_js, PageArguments().number("calls", invoke_calls).number("batch", invoke_batch).done());
  if (page_failed(r, "invoke app|version")) return;
  out.invoke_ms = numbers_of(r["times"]);
  out.invoke_batch_ms = numbers_of(r["batches"]);
  out.invoke_mean_ms = r["total"].get<double>() / static_cast<double>(out.invoke_ms.size());
}

// The call as the page makes it while the user types on the last line.
constexpr const char* evaluate_call_js = R"JS(
  const ipc = window.__QUORVELL_IPC__;
  const document = window.__benchDocument;
  const resultFormat = {
    maximumFractionDigits: 2, roundingMode: 'halfEven', thousandSeparator: 'comma', decimalSeparator: 'period',
  };
  const args = () => ({ document, activeLineIndex, resultFormat });
  const call = () => ipc.invoke('evaluate_notebook', args());
)JS";

constexpr const char* evaluate_js = R"JS(
  for (let i = 0; i < warmup; ++i) await call();
  const times = [];
  let reply;
  for (let i = 0; i < runs; ++i) {
    const t0 = performance.now();
    reply = await call();
    times.push(performance.now() - t0);
  }
  return { times, replyChars: JSON.stringify(reply).length, lines: reply.lines.length };)JS";

// The bridge's JSON.stringify of the arguments, and a round trip that carries
// the same arguments but gets a tiny reply (app|version ignores them).
constexpr const char* arguments_leg_js = R"JS(
  const stringify = [], leg = [];
  let text;
  for (let i = 0; i < runs; ++i) {
    let t0 = performance.now();
    text = JSON.stringify(args());
    stringify.push(performance.now() - t0);
    t0 = performance.now();
    await ipc.invoke('app|version', args());
    leg.push(performance.now() - t0);
  }
  return { stringify, leg, text };)JS";

// The bridge's JSON.parse, on the envelope text itself.
constexpr const char* parse_js = R"JS(
  const times = [];
  let value;
  for (let i = 0; i < warmup + runs; ++i) {
    const t0 = performance.now();
    value = JSON.parse(envelope);
    times.push(performance.now() - t0);
  }
  return { times: times.slice(warmup), ok: value.ok };)JS";

// The real call, each run's start and end in wall time for the handler cut.
constexpr const char* evaluate_cut_js = R"JS(
  const runs_ = [];
  for (let i = 0; i < warmup + runs; ++i) {
    const t0 = performance.now();
    await call();
    const t1 = performance.now();
    if (i >= warmup) runs_.push([performance.timeOrigin + t0, performance.timeOrigin + t1]);
  }
  return runs_;)JS";

constexpr int warmup_runs = 3;

void measure_evaluate(WebKitWebView* view, const Notebook& notebook, RoundTrips::Evaluate& out) {
  // The document crosses into the page once; every timed call then starts
  // from a page that already holds it, as when the user types.
  const std::string setup = "window.__benchDocument = document; return document.length;";
  if (page_failed(call_page(view, setup, PageArguments().text("document", notebook.document).done()), "hand-over")) {
    return;
  }
  const auto runs = [&] {
    return PageArguments()
        .number("runs", evaluate_runs)
        .number("warmup", warmup_runs)
        .number("activeLineIndex", static_cast<int>(notebook.active_line))
        .done();
  };
  const std::string with_call = std::string(evaluate_call_js);

  const json r = call_page(view, with_call + evaluate_js, runs());
  if (page_failed(r, notebook.label.c_str())) return;
  out.ms = numbers_of(r["times"]);
  out.reply_chars = r["replyChars"].get<double>();
  out.reply_lines = r["lines"].get<double>();

  const json legs = call_page(view, with_call + arguments_leg_js, runs());
  if (page_failed(legs, "argument leg")) return;
  out.page_stringify_ms = numbers_of(legs["stringify"]);
  out.arguments_leg_ms = numbers_of(legs["leg"]);

  // Native side, on exactly the text the bridge sends.
  const std::string arguments = legs["text"].get<std::string>();
  out.arguments_bytes = arguments.size();
  out.arguments_match_generator = arguments == quorvell::bench::command_arguments(notebook.document);
  std::string body, envelope;
  for (int i = 0; i < warmup_runs + evaluate_runs; ++i) {
    const double command = milliseconds_of([&] {
      auto reply = quorvell::evaluate_notebook_command(arguments);
      body = reply ? std::move(*reply) : std::string();
    });
    const double escape = milliseconds_of([&] { envelope = quorvell::shell::reply_envelope(true, body); });
    if (i < warmup_runs) continue;
    out.native_command_ms.push_back(command);
    out.envelope_ms.push_back(escape);
  }
  out.body_bytes = body.size();
  out.envelope_bytes = envelope.size();

  const json parse = call_page(
      view, parse_js,
      PageArguments().text("envelope", envelope).number("runs", evaluate_runs).number("warmup", warmup_runs).done());
  if (page_failed(parse, "envelope parse")) return;
  out.page_parse_ms = numbers_of(parse["times"]);

  // The real call again, cut by the handler stamps: page to handler, the
  // handler (command, envelope, hand-over), handler to the parsed reply.
  handler_stamps.clear();
  stamping_handler = true;
  const json cut = call_page(view, with_call + evaluate_cut_js, runs());
  stamping_handler = false;
  if (!page_failed(cut, "handler cut")) {
    const gint64 offset = wall_minus_monotonic();
    const auto monotonic = [offset](double wall_ms) { return static_cast<gint64>(wall_ms * 1000.0) - offset; };
    for (const json& run : cut) {
      const gint64 begin = monotonic(run[0].get<double>()), end = monotonic(run[1].get<double>());
      // The page may make calls of its own: take the handler run inside this
      // call's window (the page clock's 1 ms steps allow that much slack).
      for (const HandlerStamp& stamp : handler_stamps) {
        if (stamp.returned && stamp.entered >= begin - 1000 && stamp.returned <= end + 1000) {
          out.split_total_ms.push_back(static_cast<double>(end - begin) / 1000.0);
          out.split_to_handler_ms.push_back(static_cast<double>(stamp.entered - begin) / 1000.0);
          out.split_handler_ms.push_back(static_cast<double>(stamp.returned - stamp.entered) / 1000.0);
          out.split_back_ms.push_back(static_cast<double>(end - stamp.returned) / 1000.0);
          break;
        }
      }
    }
  }

}

RoundTrips measure_round_trips(const std::vector<Notebook>& notebooks) {
  static RoundTrips results;
  results.evaluate.resize(notebooks.size());
  static const std::vector<Notebook>* books;
  books = &notebooks;
  run_with_page([](GtkWindow*, WebKitWebView* view) {
    // The observer runs before the event loop, so the load cannot have
    // finished yet: waiting for the signal avoids reading the state of the
    // document that is about to be replaced.
    static bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED) finished = true;
                     }),
                     nullptr);
    json state = "still loading";
    // "load-changed" can report the end before the document's own load
    // event: read readyState until it says so.
    if (spin_until([] { return finished; }, 30000)) {
      spin_until(
          [&] {
            state = call_page(view, "return document.readyState");
            return state == json("complete");
          },
          10000);
    }
    if (state == json("complete")) {
      // Lets the page's own start-up calls settle before timing anything.
      spin_until(
          [view] {
            const json children = call_page(view, "return document.getElementById('root').childElementCount");
            return children.is_number() && children.get<int>() > 0;
          },
          10000);
      g_signal_add_emission_hook(g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW), 0,
                                 stamp_handler_entry, nullptr, nullptr);
      const json script = call_page(view, "return document.querySelector('script[type=module]')?.src ?? null");
      if (script.is_string()) results.page_script = script.get<std::string>();
      measure_page_clock(view, results);
      measure_invoke(view, results);
      for (std::size_t i = 0; i < books->size(); ++i) measure_evaluate(view, (*books)[i], results.evaluate[i]);
    } else {
      std::printf("the page did not load: %s\n", state.dump().c_str());
    }
  });
  return results;
}

// ---- report -------------------------------------------------------------------

std::vector<double> stage_of(const StartResults& starts, const char* stage) {
  std::vector<double> out;
  for (const StartSample& s : starts.samples) out.push_back(s.ms.at(stage));
  return out;
}

void print_start_stages(const StartResults& starts) {
  std::printf("\nstart-up stages, ms after the spawn began (%zu starts, same data directory, after 1 warm-up)\n",
              starts.samples.size());
  print_header();
  print_row("  main() entered", figures_of(stage_of(starts, "main")), "ms");
  {
    std::vector<double> pre;
    for (const StartSample& s : starts.samples) pre.push_back(s.since_process_start_at_main);
    print_row("  (kernel process start -> main, 10 ms ticks)", figures_of(pre), "ms");
  }
  print_row("  run(): context thread asked for", figures_of(stage_of(starts, "thread")), "ms");
  print_row("  application context built", figures_of(stage_of(starts, "context_end")), "ms");
  print_row("  GTK up, window and web view created", figures_of(stage_of(starts, "window")), "ms");
  print_row("  load committed", figures_of(stage_of(starts, "committed")), "ms");
  print_row("  DOMContentLoaded (module script has run)", figures_of(stage_of(starts, "dcl")), "ms");
  print_row("  #root first rendered (MutationObserver)", figures_of(stage_of(starts, "rendered")), "ms");
  print_row("  seen by the 4 ms poll", figures_of(stage_of(starts, "detected")), "ms");
  print_row(
      "  window mapped, the real program (X client watch, " + std::to_string(starts.program_mapped_ms.size()) + ")",
      figures_of(starts.program_mapped_ms), "ms");
  print_row(
      "  window mapped, this binary \"start\" (same watch, " + std::to_string(starts.child_mapped_ms.size()) + ")",
      figures_of(starts.child_mapped_ms), "ms");
  {
    std::vector<double> before, after;
    for (const StartSample& s : starts.samples) {
      before.push_back(s.clock_before_poll);
      after.push_back(s.clock_after_poll);
    }
    print_row("  clock check: page now - poll sent (>= 0)", figures_of(before), "ms");
    print_row("  clock check: poll back - page now (>= 0)", figures_of(after), "ms");
  }
}

void print_evaluate_split(const Notebook& n, const RoundTrips::Evaluate& e) {
  std::printf(
      "\nevaluate_notebook %s: document %zu bytes, arguments %zu bytes (%s the generator's), reply body "
      "%zu bytes, envelope %zu bytes, JSON.stringify(reply) %.0f chars, %.0f result lines\n",
      n.label.c_str(), n.document.size(), e.arguments_bytes, e.arguments_match_generator ? "same as" : "differs from",
      e.body_bytes, e.envelope_bytes, e.reply_chars, e.reply_lines);
  print_header();
  print_row("  whole round trip, page to parsed reply", figures_of(e.ms), "ms");
  print_row("  page: JSON.stringify(arguments)", figures_of(e.page_stringify_ms), "ms");
  print_row("  arguments leg: same args, tiny reply", figures_of(e.arguments_leg_ms), "ms");
  print_row("  native: evaluate_notebook_command", figures_of(e.native_command_ms), "ms");
  print_row("  native: reply_envelope (\\u escaping)", figures_of(e.envelope_ms), "ms");
  print_row("  real call again, cut at the shell's handler (" + std::to_string(e.split_total_ms.size()) + "):",
            figures_of(e.split_total_ms), "ms");
  print_row("    page -> handler entered", figures_of(e.split_to_handler_ms), "ms");
  print_row("    handler: command, envelope, hand-over", figures_of(e.split_handler_ms), "ms");
  print_row("    handler returned -> parsed reply in the page", figures_of(e.split_back_ms), "ms");
  std::printf("  the same pieces measured apart:\n");
  print_row("  page: JSON.parse(envelope)", figures_of(e.page_parse_ms), "ms");
}

void print_report(const StartResults& starts, const RoundTrips& trips, const std::vector<Notebook>& notebooks) {
  std::printf("\nQuorvell shell benchmark: WebKitGTK %u.%u.%u, GTK %u.%u.%u, display %s\n", webkit_get_major_version(),
              webkit_get_minor_version(), webkit_get_micro_version(), gtk_get_major_version(), gtk_get_minor_version(),
              gtk_get_micro_version(), g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "(none)");
  // Other work on the machine shows in every figure; the load says how much.
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five;
  loadavg >> one >> five;
  std::printf("load average at the end: %s (1 min), %s (5 min) on %u CPUs\n", one.c_str(), five.c_str(),
              g_get_num_processors());
  std::printf("real program: %s\n", QUORVELL_PROGRAM);
  if (!trips.page_script.empty()) std::printf("page entry script: %s\n", trips.page_script.c_str());
  if (trips.clock_resolution_ms >= 0) {
    std::printf("page clock resolution (performance.now): %.4f ms\n", trips.clock_resolution_ms);
  }
  std::printf("\n");

  print_header();
  print_row("start: spawn -> page script rendered #root (" + std::to_string(starts.samples.size()) + ")",
            figures_of(stage_of(starts, "rendered")), "ms", "<= 600 ms", 600);
  print_row("invoke app|version, per call (" + std::to_string(trips.invoke_ms.size()) + " in batches of " +
                std::to_string(invoke_batch) + ")",
            figures_of(trips.invoke_batch_ms), "ms", "<= 1 ms", 1);
  const double goals[] = {16, 100};
  for (std::size_t i = 0; i < notebooks.size() && i < trips.evaluate.size(); ++i) {
    const auto& e = trips.evaluate[i];
    print_row("evaluate_notebook " + notebooks[i].label + " (" + std::to_string(e.ms.size()) + ")", figures_of(e.ms),
              "ms", "<= " + std::to_string(static_cast<int>(goals[i])) + " ms", goals[i]);
  }

  if (!starts.samples.empty() || !starts.program_mapped_ms.empty()) print_start_stages(starts);
  if (!trips.invoke_ms.empty()) {
    std::printf("\ninvoke app|version: mean of %zu back-to-back calls %.4f ms\n", trips.invoke_ms.size(),
                trips.invoke_mean_ms);
    print_header();
    print_row("  each call on its own (1 ms page clock)", figures_of(trips.invoke_ms), "ms");
  }
  for (std::size_t i = 0; i < notebooks.size() && i < trips.evaluate.size(); ++i) {
    if (!trips.evaluate[i].ms.empty()) print_evaluate_split(notebooks[i], trips.evaluate[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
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
        "start-up: 1 warm-up + %d starts of this binary in \"start\" mode, then %d + %d spawns to the "
        "window being mapped ...\n",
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
      n.document = quorvell::bench::generate_notebook(n.lines, n.variables, seed);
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

// The reply's road in the real program, and what painting costs. Needs a
// display: `xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/road_bench`.
//
// 1. Page to parsed reply: the page calls evaluate_notebook the way the
//    editor does (the bridge's invokeTransport) and times until the parsed
//    answer is in its hands (performance.now, whole milliseconds here). The
//    document is handed to the page once. Decoding into the editor's reply is
//    lazy (web/src/host/evaluationTransport.ts) and not part of this figure.
// 2. Shell peak memory for the 10,000-line ledger: this process is the shell;
//    its high-water mark is reset (/proc/self/clear_refs) right before the
//    calls and read after them.
// 3. The window's longest stall while the ledger is evaluated: the largest
//    gap between ticks of a 1 ms timer on the window's thread across one call.
// 4. Idle: the editor focused, its caret blinking, nothing else for 10 s; CPU
//    time of this process and every process it started (web, network), from
//    /proc/<pid>/task/*/schedstat, over the wall time, in % of one core.
//    Its floor, interleaved with it and measured alike: a bare web view with
//    the program's window size, acceleration policy and sandbox setting and
//    one focused editable line (idle_floor_view), its native caret blinking,
//    and again with a drawn caret blinked the way the program blinks its own.
// 5. Paste: 1,000 ordinary lines put on the clipboard and pasted into the
//    editor by the web view's own paste command; CPU of the same processes in
//    20 ms buckets. Settled: the first moment after which half a second
//    passes using under 5% of one core (the caret's blinking stays below);
//    the figure is that moment, from the paste.
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "notebook_generator.h"
#include "page_driver.h"
#include "processes.h"
#include "shell/application_context.h"
#include "shell/web_process_sandbox.h"

namespace {

using namespace quorvell::bench;

constexpr int call_runs = 15;
constexpr std::uint64_t seed = 0x20ad'2024;

using quorvell::testing::process_tree;

// CPU time of every thread of some processes, in nanoseconds, between one
// reading and the next. A thread that ends between two readings loses its
// last stretch; one that starts counts from its start. The readings' own
// cost (on this process's main thread, which is the shell's) is left out.
class CpuMeter {
 public:
  explicit CpuMeter(std::vector<pid_t> pids) : pids_(std::move(pids)) { next(); }

  std::uint64_t next() {
    const std::uint64_t reading_start = thread_cpu_ns();
    std::map<pid_t, std::uint64_t> now;
    std::uint64_t spent = 0;
    for (const pid_t pid : pids_) {
      std::error_code error;
      for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        std::uint64_t run = 0;
        if (!(schedstat >> run)) continue;
        const pid_t tid = std::stoi(task.path().filename());
        const auto before = last_.find(tid);
        spent += before == last_.end() ? run : run - std::min(run, before->second);
        now[tid] = run;
      }
    }
    last_ = std::move(now);
    const std::uint64_t own = thread_cpu_ns() - reading_start + own_carry_;
    // This reading's cost shows in the next one.
    own_carry_ = own - std::min(own, spent);
    return spent - std::min(spent, own);
  }

 private:
  static std::uint64_t thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(now.tv_nsec);
  }

  std::vector<pid_t> pids_;
  std::map<pid_t, std::uint64_t> last_;
  std::uint64_t own_carry_ = 0;
};

// Runs the event loop for `ms` with no timer of ours in it.
void run_loop_for(int ms) {
  bool over = false;
  g_timeout_add(
      static_cast<guint>(ms),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &over);
  while (!over) g_main_context_iteration(nullptr, TRUE);
}

struct Notebook {
  std::string label;
  std::string document;
  double goal_ms;
};

// Times `runs` calls of evaluate_notebook in the page; `transport` chooses
// the editor's call or the plain reply.
std::vector<double> page_calls(WebKitWebView* view, const Notebook& notebook, bool transport, int runs) {
  const json handed = call_page(view, "window.__roadDocument = document; return document.length;",
                                PageArguments().text("document", notebook.document).done());
  if (page_failed(handed, "hand-over")) return {};
  const json times =
      call_page(view, R"JS(
    const args = { document: window.__roadDocument, activeLineIndex: null, resultFormat: {
      maximumFractionDigits: 2, roundingMode: 'halfEven', thousandSeparator: 'none', decimalSeparator: 'period' } };
    const ipc = window.__QUORVELL_IPC__;
    const times = [];
    for (let i = 0; i < runs + 1; i++) {
      const start = performance.now();
      const answer = transport ? await ipc.invokeTransport('evaluate_notebook', args)
                               : await ipc.invoke('evaluate_notebook', args);
      if (answer.lines.length === 0) throw new Error('no lines');
      if (i > 0) times.push(performance.now() - start);  // the first warms up
    }
    return times;)JS",
                PageArguments().number("runs", runs).number("transport", transport ? 1 : 0).done(), 600000);
  if (page_failed(times, notebook.label.c_str())) return {};
  return numbers_of(times);
}

double peak_resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// The largest gap, in ms, between ticks of a 1 ms timer while `body` runs
// its calls through the event loop.
double longest_stall(const std::function<void()>& body) {
  struct Ticks {
    gint64 last = 0;
    gint64 longest = 0;
  } ticks;
  ticks.last = g_get_monotonic_time();
  const guint timer = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        auto& t = *static_cast<Ticks*>(data);
        const gint64 now = g_get_monotonic_time();
        t.longest = std::max(t.longest, now - t.last);
        t.last = now;
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  body();
  g_source_remove(timer);
  return static_cast<double>(ticks.longest) / 1000.0;
}

void focus_editor(GtkWindow* window, WebKitWebView* view) {
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  call_page(view, "document.querySelector('.cm-content').focus(); return null");
  spin_until([&] { return call_page(view, "return document.querySelector('.cm-editor.cm-focused') !== null") == true; },
             10000);
}

// % of one core that `root`'s processes use, over `seconds` of nothing but
// the caret.
double idle_cpu_percent(int seconds, pid_t root = getpid()) {
  CpuMeter meter(process_tree(root));
  const gint64 start = g_get_monotonic_time();
  run_loop_for(seconds * 1000);
  const double wall_ns = static_cast<double>(g_get_monotonic_time() - start) * 1000.0;
  return 100.0 * static_cast<double>(meter.next()) / wall_ns;
}

// ms from the paste until the processes' CPU settles (see the header), and
// the CPU they spent meanwhile.
struct Settling {
  double settled_ms = -1;
  double cpu_ms = 0;
};

Settling paste_until_settled(WebKitWebView* view, const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
  struct Watch {
    CpuMeter meter;
    gint64 start;
    std::vector<std::pair<gint64, std::uint64_t>> buckets{};  // end time, CPU ns
    std::uint64_t spent = 0;
    gint64 settled = -1;
    bool done = false;
  } watch{CpuMeter(process_tree()), g_get_monotonic_time()};
  webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto& w = *static_cast<Watch*>(data);
        const gint64 now = g_get_monotonic_time();
        const std::uint64_t spent = w.meter.next();
        w.spent += spent;
        w.buckets.emplace_back(now, spent);
        // The half second just past, if the buckets cover it.
        std::uint64_t window = 0;
        std::size_t first = w.buckets.size();
        while (first > 0 && now - w.buckets[first - 1].first < 500'000) window += w.buckets[--first].second;
        const gint64 window_start = first > 0 ? w.buckets[first - 1].first : w.start;
        if (now - w.start > 500'000 && window < 25'000'000) w.settled = window_start - w.start;
        w.done = w.settled >= 0 || now - w.start > 30'000'000;
        return w.done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      &watch);
  while (!watch.done) g_main_context_iteration(nullptr, TRUE);
  Settling out;
  out.settled_ms = watch.settled < 0 ? 30000 : static_cast<double>(watch.settled) / 1000.0;
  out.cpu_ms = static_cast<double>(watch.spent) / 1e6;
  return out;
}

// idle_floor_view in `mode`, started and running until it is killed; it
// says "focused" once its line has the focus.
class FloorView {
 public:
  explicit FloorView(const char* mode) {
    const quorvell::shell::ApplicationContext context =
        quorvell::shell::build_application_context(quorvell::shell::embedded_assets());
    const quorvell::shell::WindowConfig& window = context.windows.front();
    const std::string width = std::to_string(static_cast<int>(window.width));
    const std::string height = std::to_string(static_cast<int>(window.height));
    const char* argv[] = {QUORVELL_IDLE_FLOOR_VIEW,
                          width.c_str(),
                          height.c_str(),
                          quorvell::shell::web_process_sandbox_failure() ? "0" : "1",
                          mode,
                          nullptr};
    GError* error = nullptr;
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      std::printf("idle_floor_view did not start: %s\n", error->message);
      g_error_free(error);
      return;
    }
    out_ = g_io_channel_unix_new(out);
    g_io_channel_set_close_on_unref(out_, TRUE);
    watch_ = g_io_add_watch(out_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), read_line, this);
  }
  FloorView(const FloorView&) = delete;
  FloorView& operator=(const FloorView&) = delete;

  ~FloorView() {
    if (watch_) g_source_remove(watch_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) g_io_channel_unref(out_);
  }

  bool focused(int timeout_ms) {
    return pid_ > 0 && spin_until([&] { return focused_ || ended_; }, timeout_ms) && focused_;
  }
  pid_t pid() const { return pid_; }

 private:
  static gboolean read_line(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& self = *static_cast<FloorView*>(data);
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
      self.ended_ = true;
      self.watch_ = 0;
      return G_SOURCE_REMOVE;
    }
    self.focused_ = self.focused_ || std::string(line) == "focused\n";
    g_free(line);
    return G_SOURCE_CONTINUE;
  }

  GPid pid_ = 0;
  GIOChannel* out_ = nullptr;
  guint watch_ = 0;
  bool focused_ = false;
  bool ended_ = false;
};

// One 10 s idle sample of a fresh floor view in `mode`, after it settled.
std::optional<double> floor_idle_percent(const char* mode) {
  FloorView floor(mode);
  if (!floor.focused(30000)) {
    std::printf("idle_floor_view %s did not focus its line\n", mode);
    return std::nullopt;
  }
  run_loop_for(2000);  // its start-up's own work is not counted
  return idle_cpu_percent(10, floor.pid());
}

bool calls_wanted = true, painting_wanted = true;

void measure_calls(WebKitWebView* view) {
  const Notebook ledger{"10,000 lines, every line a new name", ledger_of_new_items(10'000), 150};
  const std::vector<Notebook> notebooks{
      ledger,
      {"10,000 lines / 60 names", generate_notebook(10'000, 60, seed), 35},
      {"1,000 lines / 100 names", generate_notebook(1'000, 100, seed), 10},
  };
  for (const Notebook& notebook : notebooks) {
    print_row("page to parsed reply: " + notebook.label, figures_of(page_calls(view, notebook, true, call_runs)), "ms",
              "<= " + std::to_string(static_cast<int>(notebook.goal_ms)), notebook.goal_ms);
  }
  for (std::size_t i = 1; i < notebooks.size(); ++i) {
    print_row("  the full reply instead: " + notebooks[i].label,
              figures_of(page_calls(view, notebooks[i], false, call_runs)), "ms");
  }

  std::ofstream("/proc/self/clear_refs") << "5";
  std::vector<double> stalls;
  for (int i = 0; i < 5; ++i) stalls.push_back(longest_stall([&] { page_calls(view, ledger, true, 1); }));
  print_row("shell peak memory, 10,000-line ledger calls", figures_of({peak_resident_mib()}), "MiB", "<= 200", 200);
  print_row("window's longest stall, one 10,000-line ledger call", figures_of(stalls), "ms", "<= 50", 50);
}

void measure_painting(GtkWindow* window, WebKitWebView* view) {
  std::vector<double> idle, native_floor, drawn_floor;
  for (int i = 0; i < 3; ++i) {
    focus_editor(window, view);
    idle.push_back(idle_cpu_percent(10));
    if (const auto percent = floor_idle_percent("native")) native_floor.push_back(*percent);
    if (const auto percent = floor_idle_percent("drawn")) drawn_floor.push_back(*percent);
  }
  focus_editor(window, view);
  print_row("idle 10 s, editor focused, caret blinking", figures_of(idle), "%", "<= 1", 1);
  print_row("  floor: bare web view, native caret blinking", figures_of(native_floor), "%");
  print_row("  floor: bare web view, drawn caret blinking", figures_of(drawn_floor), "%");

  const std::string paste = generate_notebook(1'000, 100, seed) + "\n";
  std::vector<double> settle, spent;
  for (int i = 0; i < 5; ++i) {
    call_page(view,
              "document.querySelector('.cm-content').focus(); document.execCommand('selectAll');"
              "document.execCommand('delete'); return null");
    run_loop_for(1500);  // the deletion's own evaluation and repaint are not counted
    const Settling s = paste_until_settled(view, paste);
    settle.push_back(s.settled_ms);
    spent.push_back(s.cpu_ms);
  }
  print_row("paste 1,000 lines until CPU settles", figures_of(settle), "ms", "<= 1000", 1000);
  print_row("  CPU spent meanwhile, all processes", figures_of(spent), "ms");
}

void measure(GtkWindow* window, WebKitWebView* view) {
  static bool finished = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) finished = true;
                   }),
                   nullptr);
  spin_until([] { return finished; }, 30000);
  if (!spin_until([&] { return call_page(view, "return !!document.querySelector('.cm-content')") == true; }, 30000)) {
    std::printf("the editor did not appear\n");
    return;
  }
  print_header();
  if (calls_wanted) measure_calls(view);
  if (painting_wanted) measure_painting(window, view);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  calls_wanted = only.empty() || only == "calls";
  painting_wanted = only.empty() || only == "painting";
  use_private_data_home("quorvell-road-bench-");
  run_with_page(measure);
  return 0;
}

// What a hostile page can send the window, each attack made from the page's
// main world as an injected script would make it. Per attack: the longest
// stall of the window's thread (the longest gap between two ticks of a 5 ms
// timer while the attack runs) and the UI process's resident memory before,
// after, and at its peak. Needs a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/hostile_bench [ATTACK...]
// Each attack runs in a program of its own (this one again), ended when it
// has not finished in 180 s; with no names given, all of them run.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "page_driver.h"
#include "png.h"
#include "base/base64.h"

namespace {

using namespace quorvell::bench;
using Clock = std::chrono::steady_clock;

constexpr int attack_deadline_s = 180;

// The process's resident memory now and at its peak since the last reset, in MiB.
std::pair<double, double> resident_mib() {
  std::ifstream status("/proc/self/status");
  double now = 0, peak = 0;
  for (std::string key; status >> key;) {
    double kib = 0;
    if (key == "VmRSS:" && status >> kib) now = kib / 1024;
    if (key == "VmHWM:" && status >> kib) peak = kib / 1024;
  }
  return {now, peak};
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Ticks every 5 ms on the window's thread and keeps the longest gap.
class StallWatch {
 public:
  StallWatch() : last_(Clock::now()) { source_ = g_timeout_add_full(G_PRIORITY_HIGH, 5, tick, this, nullptr); }
  ~StallWatch() { g_source_remove(source_); }
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;
  double longest_ms() const { return longest_; }

 private:
  static gboolean tick(gpointer data) {
    auto& watch = *static_cast<StallWatch*>(data);
    const Clock::time_point now = Clock::now();
    watch.longest_ = std::max(watch.longest_, std::chrono::duration<double, std::milli>(now - watch.last_).count());
    watch.last_ = now;
    return G_SOURCE_CONTINUE;
  }
  guint source_ = 0;
  Clock::time_point last_;
  double longest_ = 0;
};

// Starts `call` in the page (an expression giving a promise); its outcome
// lands in window.__attack.
std::string start_script(const std::string& call) {
  return "window.__attack = undefined; Promise.resolve().then(() => " + call +
         ").then((v) => { window.__attack = {ok: typeof v === 'object' ? 'value' : v}; },"
         " (e) => { window.__attack = {error: String(e).slice(0, 200)}; }); return null";
}

// The dialog box titled "Attack", once on screen.
GtkWindow* attack_box() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* node = toplevels; node; node = node->next) {
    GtkWindow* window = GTK_WINDOW(node->data);
    if (g_strcmp0(gtk_window_get_title(window), "Attack") == 0 && gtk_widget_get_mapped(GTK_WIDGET(window))) {
      found = window;
    }
  }
  g_list_free(toplevels);
  return found;
}

struct Attack {
  std::string what;
  std::function<std::string(WebKitWebView*)> setup;  // a script run first, untimed; gives the call
  bool shows_box = false;
};

std::string box_call(const std::string& message) {
  return "window.__QUORVELL_IPC__.invoke('dialog|message', {message: " + message + ", title: 'Attack'})";
}

// Records made as the page makes them, then installed as the menu bar.
std::string menu_records(const std::string& entries, int levels) {
  return "const ipc = window.__QUORVELL_IPC__;"
         "const made = async (kind, options) => (await ipc.invoke('menu|new', {kind, options}))[0];"
         "let below = [await made('MenuItem', {id: 'x', text: 'X'}), 'MenuItem'];"
         "try { for (let level = 1; level <= " +
         std::to_string(levels) +
         "; ++level)"
         "  below = [await made('Submenu', {text: 'L' + level, items: " +
         entries +
         "}), 'Submenu']; }"
         "catch (error) { window.__refused = String(error); }"
         "window.__menu = await made('Menu', {items: [below]}).catch(() => made('Menu', {items: []}));"
         "return window.__refused ?? null";
}

std::map<std::string, Attack> attacks() {
  std::map<std::string, Attack> all;
  all["box-200k"] = {"message box, 200 KB of text",
                     [](WebKitWebView*) { return box_call("'lorem ipsum '.repeat(17000)"); }, true};
  all["box-lines"] = {"message box, 20,000 lines", [](WebKitWebView*) { return box_call("'line\\n'.repeat(20000)"); },
                      true};
  all["box-word"] = {"message box, one 2 MB word", [](WebKitWebView*) { return box_call("'x'.repeat(2000000)"); },
                     true};
  for (const auto& [name, entries, levels, what] : std::vector<std::tuple<std::string, std::string, int, std::string>>{
           {"menu-doubling", "[below, below]", 17, "menu, 17 records each twice the one below"},
           {"menu-chain", "[below]", 5000, "menu, 5,000 nested submenus, replaced"}}) {
    all[name] = {
        what, [entries, levels](WebKitWebView* view) {
          const json refused = call_page(view, menu_records(entries, levels), nullptr, 600000);
          if (!refused.is_null()) std::printf("  records refused: %s\n", refused.dump().c_str());
          return std::string(
              "window.__QUORVELL_IPC__.invoke('menu|set_as_app_menu', {rid: window.__menu})"
              ".then(async () => window.__QUORVELL_IPC__.invoke('menu|set_as_app_menu', {rid:"
              " (await window.__QUORVELL_IPC__.invoke('menu|new', {kind: 'Menu', options: {items: []}}))[0]}))");
        }};
  }
  all["evaluate-plain"] = {
      "evaluate_notebook plainly, 4,000 new names", [](WebKitWebView*) {
        return std::string(
            "window.__QUORVELL_IPC__.invoke('evaluate_notebook', {document: Array.from({length: 4000},"
            " (_, i) => `name${i} = ${i}`).join('\\n')})");
      }};
  all["image"] = {"image|from_bytes, 8,000 x 8,000 PNG", [](WebKitWebView*) {
                    const std::string png = quorvell::encode_base64(quorvell::testing::black_png(8000, 8000));
                    std::printf("  PNG of %zu bytes\n", png.size() * 3 / 4);
                    return "window.__QUORVELL_IPC__.invoke('image|from_bytes', {bytes: '" + png + "'})";
                  }};
  return all;
}

bool page_ready(WebKitWebView* view) {
  return spin_until([&] { return call_page(view, "return !!document.querySelector('.cm-content')") == json(true); },
                    60000);
}

void run_attack(const std::string& name, const Attack& attack) {
  run_with_page([&](GtkWindow*, WebKitWebView* view) {
    if (!page_ready(view)) return std::puts("  the page did not load"), void();
    const std::string call = attack.setup(view);
    const auto [before, unused] = resident_mib();
    reset_peak();
    double stall = 0;
    bool settled = false;
    {
      const StallWatch watch;
      call_page(view, start_script(call));
      settled = spin_until(
          [&] {
            if (attack.shows_box) {
              if (GtkWindow* box = attack_box()) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            }
            return call_page(view, "return window.__attack !== undefined") == json(true);
          },
          attack_deadline_s * 1000);
      stall = watch.longest_ms();
    }
    const auto [after, peak] = resident_mib();
    const json outcome = call_page(view, "return window.__attack ?? null");
    std::printf("%-16s %-48s stall %9.1f ms  memory %7.1f -> %7.1f MiB (peak %7.1f)  %s\n", name.c_str(),
                attack.what.c_str(), stall, before, after, peak,
                settled ? outcome.dump().substr(0, 120).c_str() : "did not finish");
  });
}

void run_menu_rebuilds() {
  run_with_page([](GtkWindow*, WebKitWebView* view) {
    if (!page_ready(view)) return;
    // The page's own menu bar, built again as after each open and save.
    const char rebuild[] = R"JS(
      const ipc = window.__QUORVELL_IPC__;
      const item = async (kind, options) => {
        const handler = kind === 'MenuItem' ? {handler: ipc.channel(() => {})} : {};
        return [(await ipc.invoke('menu|new', {kind, options, ...handler}))[0], kind];
      };
      const items = (n, prefix) => Promise.all(Array.from({length: n}, (_, i) =>
        item('MenuItem', {id: prefix + i, text: prefix + ' ' + i, accelerator: i === 0 ? 'CmdOrCtrl+' + prefix[0] : undefined})));
      for (let round = 0; round < count; ++round) {
        const recent = await item('Submenu', {text: 'Open Recent', items: await items(10, 'recent')});
        const file = await item('Submenu', {text: 'File', items: [...await items(3, 'file'), recent,
          await item('Predefined', {item: 'Separator'})]});
        const app = await item('Submenu', {text: 'Quorvell', items: [...await items(4, 'app'),
          await item('Predefined', {item: 'Quit'})]});
        const edit = await item('Submenu', {text: 'Edit', items: await Promise.all(
          ['Undo', 'Redo', 'Cut', 'Copy', 'Paste', 'SelectAll'].map((name) => item('Predefined', {item: name})))});
        const [rid] = await ipc.invoke('menu|new', {kind: 'Menu', options: {items: [app, file, edit]}});
        await ipc.invoke('menu|set_as_app_menu', {rid});
      }
      return null)JS";
    // Each menu has a toplevel window of its own.
    const auto toplevels = [] {
      GList* all = gtk_window_list_toplevels();
      const int count = static_cast<int>(g_list_length(all));
      g_list_free(all);
      return count;
    };
    const auto rebuild_times = [&](int count) {
      PageArguments arguments;
      call_page(view, rebuild, arguments.number("count", count).done(), 600000);
      // Retired bars go once the loop is idle.
      spin_until([] { return false; }, 500);
    };
    rebuild_times(5);
    const auto [before, unused] = resident_mib();
    const int toplevels_before = toplevels();
    rebuild_times(200);
    const auto [after, peak] = resident_mib();
    std::printf("%-16s %-48s memory %7.1f -> %7.1f MiB (peak %7.1f)  toplevels %d -> %d\n", "menu-rebuilds",
                "200 rebuilds of a 31-record menu bar", before, after, peak, toplevels_before, toplevels());
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, Attack> all = attacks();
  if (argc == 2 && all.contains(argv[1])) {
    use_private_data_home("quorvell-hostile-bench-");
    run_attack(argv[1], all.at(argv[1]));
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "menu-rebuilds") {
    use_private_data_home("quorvell-hostile-bench-");
    run_menu_rebuilds();
    return 0;
  }
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty()) {
    for (const auto& [name, attack] : all) names.push_back(name);
    names.push_back("menu-rebuilds");
  }
  for (const std::string& name : names) {
    // A program of its own for each: a freeze ends with the deadline, a crash with the program.
    const std::string command =
        "timeout " + std::to_string(attack_deadline_s + 60) + " /proc/" + std::to_string(getpid()) + "/exe " + name;
    std::fflush(stdout);
    const int status = std::system(command.c_str());
    if (status != 0)
      std::printf("%-16s ended with status %d (a crash, or killed after its deadline)\n", name.c_str(), status);
  }
  return 0;
}

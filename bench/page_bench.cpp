// The page's tabs in the real program's web view, measured from the page's
// side. Needs a display: `xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/page_bench`.
//
// 1. First render: the page loaded with empty storage and with a stored
//    session of five 1,000-line notebooks, taking turns; ms from the start of
//    the navigation to React's first commit into #root, which a user script's
//    MutationObserver stamps.
// 2. Typing: a key pressed in a 10,000-line notebook (real X key events
//    through XTest), keydown until the animation frame after the editor's DOM
//    changed, and until the session (every tab's text) has been written,
//    which the page does after that frame. With two more 10,000-line
//    notebooks open, and alone as the yardstick.
// 3. Switching: a click on another 10,000-line tab until its results are
//    painted (the animation frame after they are there): the first showing,
//    whose results come with the engine's answer, and a return to a tab shown
//    before, whose results come back with it.
// 4. Storage: the size of the session with three 10,000-line notebooks, and
//    the local-storage limit of the app's origin, found by bisection.
//
// The page clock (performance.now) ticks in whole milliseconds in this web
// view; the figures are medians of many runs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "notebook_generator.h"
#include "page_driver.h"

namespace {

using namespace quorvell::bench;

constexpr int load_runs = 10;
constexpr int key_runs = 41;  // the first is a warm-up
constexpr int switch_loads = 5;
constexpr std::uint64_t seed = 0x7ab5'2024;
constexpr const char* session_key = "quorvell.appSession.v1";

// A session of notebooks opened from files and not changed since: each tab
// stores its text twice, as content and as baseline.
std::string session_of(std::size_t tabs, std::size_t lines, std::size_t variables) {
  json session = {{"tabs", json::array()}, {"activeTabId", "bench-0"}, {"closedTabs", json::array()}};
  for (std::size_t i = 0; i < tabs; ++i) {
    const std::string text = generate_notebook(lines, variables, seed + i);
    const std::string id = "bench-" + std::to_string(i);
    session["tabs"].push_back({{"id", id},
                               {"title", "notebook-" + std::to_string(i) + ".quor"},
                               {"content", text},
                               {"baseline", text},
                               {"filePath", "/home/user/notebook-" + std::to_string(i) + ".quor"}});
  }
  return session.dump();
}

// Loads the page again with `session` (or nothing) as the only stored data;
// ms from the navigation's start to the first render, or a negative number.
double reload_with(WebKitWebView* view, const std::string& session) {
  // The unloading page writes its own session: its writes go nowhere.
  const json started = call_page(view, R"JS(
    localStorage.clear();
    if (session) localStorage.setItem(key, session);
    Storage.prototype.setItem = () => {};
    window.__benchOldPage = true;
    location.reload();
    return true;)JS",
                                 PageArguments().text("session", session).text("key", session_key).done());
  if (page_failed(started, "reload")) return -1;
  json rendered;
  spin_until(
      [&] {
        rendered = call_page(view, R"JS(
          if (window.__benchOldPage || document.readyState !== 'complete') return null;
          return window.__benchRender.rendered;)JS");
        return rendered.is_number();
      },
      60000);
  return rendered.is_number() ? rendered.get<double>() : -1;
}

// Waits until the result column shows cells: the shown notebook's answer is in.
bool results_painted(WebKitWebView* view) {
  return spin_until(
      [&] {
        return call_page(view, "return document.querySelectorAll('.cm-notebookResultGutterCell').length > 0") ==
               json(true);
      },
      60000);
}

// Clicks into the editor and puts the cursor at the end of the text.
void focus_editor_end(GtkWindow* window, WebKitWebView* view) {
  if (click_into_editor(window, view)) xdotool({"key", "ctrl+End"});
}

// Keydown until the animation frame after the editor's DOM changed
// ("frame"), and until the session that holds the change has been stored
// ("written": the page writes it in a task after that frame).
constexpr const char* arm_keystroke_js = R"JS(
  if (!window.__benchWrites) {
    window.__benchWrites = true;
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (name, value) {
      setItem.call(this, name, value);
      if (name === key) window.__onSessionWrite?.(performance.now());
    };
  }
  window.__keystroke = new Promise((resolve) => {
    const content = document.querySelector('.cm-content');
    let keyAt = 0;
    const written = new Promise((done) => {
      window.__onSessionWrite = (at) => {
        if (!keyAt) return;
        window.__onSessionWrite = null;
        done(at - keyAt);
      };
    });
    const observer = new MutationObserver(() => {
      observer.disconnect();
      requestAnimationFrame(() => {
        const frame = performance.now() - keyAt;
        written.then((ms) => resolve({ frame, written: ms }));
      });
    });
    window.addEventListener('keydown', () => {
      keyAt = performance.now();
      observer.observe(content, { childList: true, subtree: true, characterData: true });
    }, { capture: true, once: true });
  });
  return true;)JS";

struct Keystrokes {
  std::vector<double> frame, written;
};

// Keystrokes at the end of the shown notebook: a digit, then its deletion, by turns.
Keystrokes measure_typing(GtkWindow* window, WebKitWebView* view) {
  focus_editor_end(window, view);
  Keystrokes times;
  for (int run = 0; run < key_runs; ++run) {
    if (page_failed(call_page(view, arm_keystroke_js, PageArguments().text("key", session_key).done()), "keystroke")) {
      break;
    }
    xdotool({"key", run % 2 ? "BackSpace" : "7"});
    const json ms = call_page(view, "return await window.__keystroke", nullptr, 10000);
    if (!ms.is_object() || !ms.contains("frame")) {
      std::printf("keystroke %d not seen: %s\n", run, ms.dump().c_str());
      break;
    }
    if (run > 0) {
      times.frame.push_back(ms["frame"].get<double>());
      times.written.push_back(ms["written"].get<double>());
    }
  }
  return times;
}

// A click on the tab at `index` until the animation frame after result cells
// are there for the text it shows.
double measure_switch(WebKitWebView* view, int index) {
  const json ms = call_page(view, R"JS(
    const start = performance.now();
    document.querySelectorAll('.tabBarTab')[index].click();
    return await new Promise((resolve) => {
      const check = () => {
        if (document.querySelectorAll('.cm-notebookResultGutterCell').length > 0) {
          requestAnimationFrame(() => resolve(performance.now() - start));
        } else {
          requestAnimationFrame(check);
        }
      };
      check();
    });)JS",
                            PageArguments().number("index", index).done(), 60000);
  return ms.is_number() ? ms.get<double>() : -1;
}

struct Results {
  std::vector<double> render_empty, render_restored;
  Keystrokes typing_three_tabs, typing_one_tab;
  std::vector<double> write_stringify, write_set_item;
  std::vector<double> switch_first, switch_return;
  json session_size, limit;
};

void measure(GtkWindow* window, WebKitWebView* view, Results& out) {
  const std::string five_small = session_of(5, 1'000, 100);
  const std::string three_large = session_of(3, 10'000, 60);
  const std::string one_large = session_of(1, 10'000, 60);

  std::printf("first render, %d loads of each kind ...\n", load_runs);
  std::fflush(stdout);
  reload_with(view, five_small);  // warm-up
  for (int run = 0; run < load_runs; ++run) {
    out.render_empty.push_back(reload_with(view, ""));
    out.render_restored.push_back(reload_with(view, five_small));
  }

  std::printf("typing ...\n");
  std::fflush(stdout);
  reload_with(view, three_large);
  if (results_painted(view)) out.typing_three_tabs = measure_typing(window, view);
  // The session written whole from scratch, as after a start; after a
  // keystroke the page encodes only the tab that changed.
  const json write = call_page(view, R"JS(
    const session = JSON.parse(localStorage.getItem(key));
    const stringify = [], setItem = [];
    for (let i = 0; i < 21; ++i) {
      const t0 = performance.now();
      const text = JSON.stringify(session);
      const t1 = performance.now();
      localStorage.setItem(key, text);
      const t2 = performance.now();
      if (i > 0) stringify.push(t1 - t0), setItem.push(t2 - t1);
    }
    return { stringify, setItem };)JS",
                               PageArguments().text("key", session_key).done());
  if (!page_failed(write, "session write")) {
    out.write_stringify = numbers_of(write["stringify"]);
    out.write_set_item = numbers_of(write["setItem"]);
  }
  out.session_size = call_page(view, R"JS(
    const text = localStorage.getItem(key);
    return { chars: text.length, latin1: !/[^\u0000-\u00ff]/.test(text), tabs: JSON.parse(text).tabs.length };)JS",
                               PageArguments().text("key", session_key).done());
  reload_with(view, one_large);
  if (results_painted(view)) out.typing_one_tab = measure_typing(window, view);

  std::printf("switching, %d loads ...\n", switch_loads);
  std::fflush(stdout);
  for (int load = 0; load < switch_loads; ++load) {
    reload_with(view, three_large);
    if (!results_painted(view)) break;
    for (int index : {1, 2}) out.switch_first.push_back(measure_switch(view, index));
    for (int index : {0, 1}) out.switch_return.push_back(measure_switch(view, index));
  }

  std::printf("storage limit ...\n");
  std::fflush(stdout);
  reload_with(view, "");
  out.limit = call_page(view, R"JS(
    localStorage.clear();
    const largest = (unit) => {
      let fits = 0, fails = 64 * 1024 * 1024;
      while (fails - fits > 1) {
        const mid = Math.floor((fits + fails) / 2);
        try {
          localStorage.setItem(key, unit.repeat(mid));
          fits = mid;
        } catch {
          fails = mid;
        }
        localStorage.removeItem(key);
      }
      return fits;
    };
    return { ascii: largest('a'), wide: largest('\u20ac'), keyLength: key.length };)JS",
                        PageArguments().text("key", session_key).done());
}

void print_report(const Results& r) {
  std::printf("\nQuorvell page benchmark: WebKitGTK %u.%u.%u; ", webkit_get_major_version(), webkit_get_minor_version(),
              webkit_get_micro_version());
  std::ifstream loadavg("/proc/loadavg");
  std::string one;
  loadavg >> one;
  std::printf("load average at the end %s on %u CPUs\n\n", one.c_str(), g_get_num_processors());

  print_header();
  print_row("first render, empty storage (" + std::to_string(r.render_empty.size()) + ")", figures_of(r.render_empty),
            "ms");
  print_row("first render, 5 tabs x 1,000 lines restored", figures_of(r.render_restored), "ms");
  {
    std::vector<double> difference;
    for (std::size_t i = 0; i < r.render_empty.size() && i < r.render_restored.size(); ++i) {
      difference.push_back(r.render_restored[i] - r.render_empty[i]);
    }
    print_row("  restored - empty, load by load", figures_of(difference), "ms", "<= 20 ms", 20);
  }
  print_row(
      "keystroke -> next frame, 10,000 lines, 3 such tabs (" + std::to_string(r.typing_three_tabs.frame.size()) + ")",
      figures_of(r.typing_three_tabs.frame), "ms", "<= 16 ms", 16);
  print_row("  keystroke -> session written", figures_of(r.typing_three_tabs.written), "ms");
  print_row("keystroke -> next frame, 10,000 lines, no other tab", figures_of(r.typing_one_tab.frame), "ms", "<= 16 ms",
            16);
  print_row("  keystroke -> session written", figures_of(r.typing_one_tab.written), "ms");
  print_row("whole session, 3 tabs, none encoded yet: JSON.stringify", figures_of(r.write_stringify), "ms");
  print_row("whole session, 3 tabs: localStorage.setItem", figures_of(r.write_set_item), "ms");
  print_row("switch to a 10,000-line tab, first showing (" + std::to_string(r.switch_first.size()) + ")",
            figures_of(r.switch_first), "ms", "<= 150 ms", 150);
  print_row("switch back to a 10,000-line tab shown before", figures_of(r.switch_return), "ms", "<= 150 ms", 150);

  if (r.session_size.is_object()) {
    const double chars = r.session_size["chars"].get<double>();
    const bool latin1 = r.session_size["latin1"].get<bool>();
    std::printf("\nsession with %d tabs of 10,000 lines (text stored twice, as from files): %.0f characters, %s\n",
                r.session_size["tabs"].get<int>(), chars,
                latin1 ? "all Latin-1 (1 byte each in the web view's count)"
                       : "not all Latin-1 (2 bytes each in the web view's count)");
    if (r.limit.is_object()) {
      const double key = r.limit["keyLength"].get<double>();
      const double ascii = r.limit["ascii"].get<double>(), wide = r.limit["wide"].get<double>();
      std::printf(
          "local-storage limit of the app's origin: %.0f ASCII characters or %.0f others in one value "
          "(key of %.0f): %.0f bytes\n",
          ascii, wide, key, ascii + key);
      const double per_tab = (latin1 ? 1 : 2) * chars / r.session_size["tabs"].get<double>();
      std::printf("such a session uses %.0f%% of it; about %.0f such tabs fit\n",
                  100 * (latin1 ? 1 : 2) * chars / (ascii + key), (ascii + key) / per_tab);
    }
  }
}

}  // namespace

int main() {
  const std::string data_home = use_private_data_home("quorvell-page-bench");

  Results results;
  run_with_page([&](GtkWindow* window, WebKitWebView* view) {
    add_render_marker(view);
    const bool loaded = spin_until(
        [view] {
          return call_page(view,
                           "return document.readyState === 'complete' && !!document.querySelector('.cm-content')") ==
                 json(true);
        },
        60000);
    if (loaded) {
      measure(window, view, results);
    } else {
      std::printf("the page did not load\n");
    }
  });

  print_report(results);
  std::error_code ignored;
  std::filesystem::remove_all(data_home, ignored);
  return 0;
}
